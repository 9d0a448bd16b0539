/*
 * Captures the notice by swapping the logger's writer, then checks the captured lines for entry
 * format and exact row text.
 */
#include "client/cmdhelper/timeout_warning.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "client/logger/logger.h"

namespace vrex::cmdhelper {
namespace {

TEST(ShowTimeoutWarningTest, FourInfoLinesOfTheBox) {
  std::vector<std::string> lines;
  // The lambda refers to the local vector, so the writer is taken out again before the assertions,
  // which may leave the test early.
  logger::SetWriter([&](std::string_view line) { lines.emplace_back(line); });
  ShowTimeoutWarning();
  logger::SetWriter(nullptr);

  const std::string border(78, '*');
  const std::vector<std::string> expected = {
      border,
      "* Interactive session will be terminated automatically after 30 minutes      *",
      "* If you don't want to see this message, please use --hide-client-log option *",
      border,
  };
  // Must stop the test on a mismatch, because the loop below indexes four lines.
  ASSERT_EQ(lines.size(), 4u);
  // Each printed line is one info entry whose whole message is a 78-column row of the box.
  const std::regex entry("^time=\"[^\"]+\" level=info msg=\"([^\"]*)\"\n$");
  for (size_t i = 0; i < 4; ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, entry)) << lines[i];
    EXPECT_EQ(m[1].str(), expected[i]);
    EXPECT_EQ(m[1].length(), 78);
  }
}

}  // namespace
}  // namespace vrex::cmdhelper
