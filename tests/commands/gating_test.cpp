// Which commands and options a user has depends on the level in the stored login: what is not
// allowed is absent, so the parser treats it as an unknown word or option.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/logged_in.h"

namespace vrex::testing {
namespace {

// A command listed in the root help.
bool Lists(const std::string& help, const std::string& name) {
  return std::regex_search(help, std::regex("\n  " + name + " +\\S"));
}

TEST(GatingTest, PrivilegedCommandsAreAbsentForLevelFourAndPresentForLevelZero) {
  const LoggedIn level4({.level = 4});
  const LoggedIn level0({.level = 0});
  const std::string help4 = level4.Run({}).out;
  const std::string help0 = level0.Run({}).out;
  ASSERT_TRUE(Lists(help4, "ps")) << help4;
  for (const std::string word : {"sh", "exec", "download", "ban", "automl"}) {
    SCOPED_TRACE(word);
    EXPECT_TRUE(Lists(help0, word)) << help0;
    EXPECT_FALSE(Lists(help4, word)) << help4;
    // An unmatched word selects the root, which prints its help.
    ProcessResult r = level4.Run({word, "a/b/c", "x"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, help4);
  }
  ProcessResult r = level4.Run({"automl", "ps"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, help4);
}

TEST(GatingTest, LevelThreeHasDatasetPushWithoutItsPreMountOption) {
  const LoggedIn level3({.level = 3});
  ProcessResult help = level3.Run({"dataset", "push", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("\n  vrex dataset push [options] DATASET LOCALPATH\n"), std::string::npos)
      << help.out;
  EXPECT_NE(help.out.find("--tags string"), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("pre-mount"), std::string::npos) << help.out;

  ProcessResult r = level3.Run({"dataset", "push", "--pre-mount", "x", "ds", "dir"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(RunnerErrorStart("unknown flag: --pre-mount",
                                         "vrex dataset push [options] DATASET LOCALPATH"),
                        0),
            0u)
      << r.err;

  EXPECT_NE(
      LoggedIn({.level = 2}).Run({"dataset", "push", "--help"}).out.find("-m, --pre-mount string"),
      std::string::npos);
}

TEST(GatingTest, ALevelNoCommandAllowsLeavesOnlyTheLoginFreeCommands) {
  ProcessResult r = LoggedIn({.level = 5}).Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Available Commands:\n"
                       "  help    Help about any command\n"
                       "  login   Login\n"
                       "  logout  Logout\n"
                       "  version Display version information and exit\n\n"),
            std::string::npos)
      << r.out;
}

TEST(GatingTest, TestrunComesWithRunAndHasNoDescription) {
  ProcessResult r = LoggedIn({.level = 4}).Run({"testrun", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Usage:\n"
            "  vrex testrun [options]\n"
            "\n"
            "Options:\n"
            "  -h, --help   help for testrun\n");
}

// The client's own switches, each command with its own set; they have no help text except the
// two of "plot".
TEST(GatingTest, ClientOnlySwitchesAppearOnTheirCommands) {
  const LoggedIn level0({.level = 0});
  const std::vector<std::string> all{"hide-client-log",
                                     "show-default-vrexignore",
                                     "show-limits",
                                     "no-verify",
                                     "force",
                                     "ot",
                                     "ov"};
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> lines;  // exactly these of `all` are listed, in these forms
  } cases[] = {
      {{"plot"},
       {"      --hide-client-log\n", "      --ot                     open Tensorboard in browser\n",
        "      --ov                     open Visdom in browser\n"}},
      {{"logs"}, {"      --hide-client-log\n"}},
      {{"automl", "agentlogs"}, {"      --hide-client-log\n"}},
      {{"run"},
       {"      --hide-client-log\n", "      --show-default-vrexignore\n", "      --show-limits\n",
        "      --no-verify\n"}},
      // Its "force" is the catalog's own option, with its help text.
      {{"dataset", "push"}, {"      --show-limits\n", "  -f, --force  "}},
      {{"model", "pull"}, {"  -f, --force\n"}},
      {{"dataset", "pull"}, {"  -f, --force\n"}},
      {{"ps"}, {}},
      {{"stop"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.words;
    args.push_back("--help");
    ProcessResult r = level0.Run(args);
    SCOPED_TRACE(r.out);
    EXPECT_EQ(r.status, 0);
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line;
    size_t listed = 0;
    for (const std::string& name : all) {
      if (std::regex_search(r.out, std::regex("\n  (-., |    )--" + name + "( |\n)"))) ++listed;
    }
    EXPECT_EQ(listed, c.lines.size());
  }
}

}  // namespace
}  // namespace vrex::testing
