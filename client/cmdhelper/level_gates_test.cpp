#include "client/cmdhelper/level_gates.h"

#include <gtest/gtest.h>

#include "client/cmdhelper/test_support.h"
#include "protocol/level_text.h"

namespace vrex::cmdhelper {
namespace {

TEST(LevelGatesTest, CatalogPathsOfTreeCommands) {
  cli::Command root("vrex [options]", "");
  cli::Command& dataset = root.AddCommand(std::make_unique<cli::Command>("dataset", ""));
  cli::Command& push =
      dataset.AddCommand(std::make_unique<cli::Command>("push [options] DATASET LOCALPATH", ""));
  EXPECT_EQ(CatalogPathOf(root), "");
  EXPECT_EQ(CatalogPathOf(dataset), "dataset");
  EXPECT_EQ(CatalogPathOf(push), "dataset push");
}

TEST(LevelGatesTest, LevelsOfCommandsAndOptionsByTheirTypedNames) {
  ASSERT_NE(CommandLevels("dataset push"), nullptr);
  EXPECT_EQ(protocol::LevelsText(*CommandLevels("dataset push")), "levels 0-3");
  EXPECT_EQ(protocol::LevelsText(*CommandLevels("ban")), "level 0");
  for (const char* absent : {"testrun", "login", "", "dataset pushh"}) {
    EXPECT_EQ(CommandLevels(absent), nullptr) << absent;
  }

  const struct {
    const char* path;
    const char* option;
    const char* long_name;  // nullptr: none
  } cases[] = {
      {"run", "--target", "target"}, {"run", "-e", "entry"},       {"ps", "-v", "verbose"},
      {"run", "--nosuch", nullptr},  {"run", "-Z", nullptr},       {"run", "target", nullptr},
      {"run", "-", nullptr},         {"nosuch", "--all", nullptr}, {"run", "--", nullptr},
  };
  for (const auto& c : cases) {
    const protocol::Flag* flag = CatalogOption(c.path, c.option);
    if (c.long_name == nullptr) {
      EXPECT_EQ(flag, nullptr) << c.path << " " << c.option;
    } else {
      ASSERT_NE(flag, nullptr) << c.path << " " << c.option;
      EXPECT_EQ(flag->GetLongFlag(), c.long_name);
    }
  }
}

TEST(LevelGatesTest, ReasonOfAnUnusableLogin) {
  {
    fixture::StoredLogin loggedOut(0, "UTF-8", "", /*store=*/false);
    EXPECT_EQ(loggedOut.login().UnusableReason(), "");
  }
  {
    fixture::StoredLogin login(4, "UTF-8", "not-a-token");
    EXPECT_EQ(login.login().UnusableReason(), "invalid token");
  }
  fixture::StoredLogin login(4);
  EXPECT_EQ(login.login().UnusableReason(), "");
}

}  // namespace
}  // namespace vrex::cmdhelper
