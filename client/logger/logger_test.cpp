/*
 * Checks the logger's escaping, entry layout, joining rules and output. The formatting tests
 * compare returned strings, while the Log tests collect finished lines through a writer of their
 * own. Threshold, writer and hold belong to the whole process, so a test that changes them has to
 * restore them or run in a separate process.
 */
#include "client/logger/logger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <thread>
#include <vector>

namespace vrex::logger {
namespace {

TEST(FormatValue, BareOrQuoted) {
  struct Case {
    std::string in, out;
  };
  // 0xff is no valid UTF-8 and is escaped as a byte, while c2 85 decodes to the control U+0085 and
  // is escaped by its code point.
  const std::vector<Case> cases = {
      {"done", "done"},
      {"a-b.c/d@e^f_g+h09", "a-b.c/d@e^f_g+h09"},
      {"trace mode on", "\"trace mode on\""},
      {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
      {"a\nb\tc\rd", "\"a\\nb\\tc\\rd\""},
      {std::string("bell\x07", 5), "\"bell\\x07\""},
      {"bad\xff", "\"bad\\xff\""},
      {"\xea\xb0\x80", "\"\xea\xb0\x80\""},  // printable Hangul stays as it is
      {"\xc2\x85", "\"\\u0085\""},
      {"a=b", "\"a=b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatValue(c.in), c.out) << c.in;
}

TEST(FormatEntry, LayoutAndEmptyMessage) {
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 7;
  tm.tm_sec = 9;
  // Leaves it to mktime whether daylight saving applies, so the local time comes back the same in
  // whatever zone the test runs.
  tm.tm_isdst = -1;
  auto when =
      std::chrono::system_clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(42);
  EXPECT_EQ(FormatEntry(when, Level::kDebug, "trace mode on"),
            "time=\"2024/03/05 14:07:09.042\" level=debug msg=\"trace mode on\"\n");
  EXPECT_EQ(FormatEntry(when, Level::kInfo, ""), "time=\"2024/03/05 14:07:09.042\" level=info\n");
}

TEST(Sprint, JoiningRules) {
  EXPECT_EQ(Sprint("could not: ", vrex::Error("boom")), "could not: boom");
  EXPECT_EQ(Sprint("failed:", vrex::Error("x")), "failed:x");
  // Only 1 and 2 are neighbours that are both not text; "a" keeps the blank away on either side of
  // it.
  EXPECT_EQ(Sprint(1, 2, "a", 3), "1 2a3");
  EXPECT_EQ(Sprint(vrex::Error("a"), vrex::Error("b")), "a b");
  EXPECT_EQ(Sprintln("invalid dataset name:", "x", 3), "invalid dataset name: x 3");
  EXPECT_EQ(Sprint(), "");
}

TEST(Log, ThresholdAndWholeLinesFromThreads) {
  std::vector<std::string> lines;
  // The vector needs no lock of its own, even with eight threads logging, because Write calls the
  // writer under its mutex.
  SetWriter([&](std::string_view l) { lines.emplace_back(l); });
  Debug("hidden");
  EXPECT_TRUE(lines.empty());
  SetLevel(Level::kDebug);
  Debug("shown");
  SetLevel(Level::kInfo);
  ASSERT_EQ(lines.size(), 1u);
  lines.clear();

  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        Info("thread ", std::to_string(t), " entry ", std::to_string(i));
    });
  for (auto& th : threads) th.join();
  // The writer refers to the local vector, so it must be gone before the vector is.
  SetWriter(nullptr);
  ASSERT_EQ(lines.size(), 1600u);
  // The whole line has to match, so two entries mixed together would fail even if the count of 8 *
  // 200 = 1600 were right.
  std::regex shape(R"(time="[0-9/]{10} [0-9:.]{12}" level=info msg="thread \d entry \d+"\n)");
  for (const auto& l : lines) ASSERT_TRUE(std::regex_match(l, shape)) << l;
}

// In a child of its own: the hold lasts for the rest of the process.
TEST(Log, AfterTheHoldOnlyTheClosingLineIsWritten) {
  // The child reports through its exit status, 0 only for exactly the two expected lines. Both
  // "after" entries pass the info threshold, so only the hold can drop them.
  EXPECT_EXIT(
      {
        std::vector<std::string> lines;
        SetWriter([&](std::string_view l) { lines.emplace_back(l); });
        Info("before");
        HoldAllButClosing();
        Info("after");
        Warning("after");
        LogClosing(Level::kInfo, "run aborted: Interrupted by user");
        SetWriter(nullptr);
        const bool held = lines.size() == 2 && lines[0].ends_with("msg=before\n") &&
                          lines[1].ends_with("msg=\"run aborted: Interrupted by user\"\n");
        std::exit(held ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vrex::logger
