#include "client/cmdhelper/timeout_warning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/logger/logger.h"

namespace vrex::cmdhelper {
namespace {

TEST(ShowTimeoutWarningTest, FourInfoLinesOfTheBox) {
  std::vector<std::string> lines;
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
  ASSERT_EQ(lines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].size(), 78u);
    EXPECT_NE(lines[i].find(" level=info msg="), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(logger::FormatValue(expected[i]) + "\n"), std::string::npos)
        << lines[i];
  }
}

}  // namespace
}  // namespace vrex::cmdhelper
