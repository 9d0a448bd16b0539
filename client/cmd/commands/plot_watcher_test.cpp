#include "client/cmd/commands/plot_watcher.h"

#include <gtest/gtest.h>

#include <thread>

namespace vrex::cmd::commands {
namespace {

std::vector<std::string> Opened(const std::vector<std::string>& pieces, bool ot, bool ov) {
  rpc::OutputChannel channel(1);
  std::vector<std::string> opened;
  std::thread watcher([&] {
    WatchPlotOutput(channel, {.tensorboard = ot, .visdom = ov},
                    [&](const std::string& a) { opened.push_back(a); });
  });
  for (const std::string& p : pieces) EXPECT_TRUE(channel.Send(p));
  channel.Close();
  watcher.join();
  return opened;
}

TEST(PlotWatcherTest, OpensTheFourthWordOfTheChosenLinesOnceTwoLineFeedsArrived) {
  const std::vector<std::string> pieces = {"Tensorboard  is at http://t/1",
                                           "\nVisdom\tis at  https://v/2 ", "x\n",
                                           "later a b http://ignored\n", "more\n"};
  EXPECT_EQ(Opened(pieces, true, false), (std::vector<std::string>{"http://t/1"}));
  EXPECT_EQ(Opened(pieces, false, true), (std::vector<std::string>{"https://v/2"}));
  EXPECT_EQ(Opened(pieces, true, true), (std::vector<std::string>{"http://t/1", "https://v/2"}));
  EXPECT_TRUE(Opened(pieces, false, false).empty());
  // One line feed only: nothing yet, nothing ever.
  EXPECT_TRUE(Opened({"a b c http://t\n", "no second line"}, true, true).empty());
  // Short lines open nothing, and the output keeps flowing.
  EXPECT_EQ(Opened({"a b c\n", "a b c https://v d\n", "rest\n"}, true, true),
            (std::vector<std::string>{"https://v"}));
}

TEST(PlotWatcherTest, FieldsSplitAtRunsOfWhiteSpace) {
  // C2 A0 is the no-break space U+00A0 in UTF-8. The literal is split because "\xa0c" would be
  // read as one longer hex escape.
  EXPECT_EQ(Fields("  a \t b\xc2\xa0"
                   "c\n"),
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(Fields(" \t ").empty());
}

TEST(PlotWatcherTest, OnlyHttpAndHttpsAddressesAreOpened) {
  // Each of these fails the prefix test, by scheme, letter case, a single slash, a leading space
  // or being empty, so the platform call is not reached.
  for (const char* address : {"ftp://x", "HTTP://x", "Https://x", "http:/x", " http://x", ""}) {
    Status s = openWebpageInBackground(address);
    ASSERT_FALSE(s.ok()) << address;
    EXPECT_EQ(s.error().message(), "invalid web address");
  }
}

}  // namespace
}  // namespace vrex::cmd::commands
