#include "client/cli/execute.h"

#include <gtest/gtest.h>

#include <sstream>

#include "client/cli/help.h"

namespace vrex::cli {
namespace {

// app [options]            runs, pre-run action; --trace, --name string
//   ls [options] DIR       runs; -a/--all
//   grp                    group
//     add [options] NAME   runs; needs one argument
class Tree {
 public:
  // The runners capture this and the streams are passed by address, so a Tree must stay where it
  // was built. Only the root gets streams and a pre-run action; the tests expect both to serve the
  // sub-commands too.
  Tree() : root_("app [options]", "") {
    root_.SetOutput(&out_, &err_);
    root_.SetRunner([this](Command& c, const auto& args) { return Record("run", c, args); });
    root_.SetPreRun([this](Command& c, const auto& args) { return Record("prerun", c, args); });
    root_.Options().AddBool(&trace_, "trace", "", false, "");
    root_.Options().AddString(&name_, "name", "", "", "");
    auto& ls = root_.AddCommand(std::make_unique<Command>(
        "ls [options] DIR", "List things",
        [this](Command& c, const auto& args) { return Record("run", c, args); }));
    ls.Options().AddBool(&all_, "all", "a", false, "show all");
    auto& grp = root_.AddCommand(std::make_unique<Command>("grp", "Command group for grp"));
    grp.AddCommand(std::make_unique<Command>(
        "add [options] NAME", "Add a name",
        [this](Command& c, const std::vector<std::string>& args) -> Status {
          if (args.size() != 1) return UsageFail("need a NAME argument");
          return Record("run", c, args);
        }));
  }

  // Logs positional arguments alone: ls -a d leaves "run app ls d", since -a was consumed as an
  // option.
  Status Record(const std::string& what, Command& c, const std::vector<std::string>& args) {
    std::string e = what + " " + c.CommandPath();
    for (const auto& a : args) e += " " + a;
    events_.push_back(e);
    return Ok();
  }

  // The exit status of a line whose errors are all usage errors, printed by the parser.
  int RunLine(std::vector<std::string> args) {
    Status s = Execute(root_, args);
    if (s.ok()) return 0;
    EXPECT_EQ(s.error().kind(), ErrorKind::kExit);
    return s.error().exit_status();
  }
  std::string Help(const std::string& path) { return HelpText(*root_.FindPath(path)); }
  std::string Usage(const std::string& path) { return UsageText(*root_.FindPath(path)); }

  Command root_;
  std::ostringstream out_, err_;
  std::vector<std::string> events_;
  bool trace_ = false, all_ = false;
  std::string name_;
};

class ExecuteTest : public ::testing::Test, public Tree {};

TEST_F(ExecuteTest, WalkSelectsTheCommandAndLeavesItsWords) {
  // Walk is called without Execute here, so the tree is completed by hand to look as it does in a
  // real run.
  FinishTree(root_);
  struct Case {
    std::vector<std::string> args;
    std::string selected;
    std::vector<std::string> rest;
  };
  // In --trace ls x the root parses --trace when the walk meets ls, leaving only x. After grp the
  // unknown word nosuch ends the walk, so the add behind it is not tried as a command.
  const std::vector<Case> cases = {
      {{}, "app", {}},
      {{"ls", "-a", "x"}, "app ls", {"-a", "x"}},
      {{"--trace", "ls", "x"}, "app ls", {"x"}},
      {{"nosuch", "ls"}, "app", {"nosuch", "ls"}},
      {{"grp", "add", "n"}, "app grp add", {"n"}},
      {{"grp", "nosuch", "add"}, "app grp", {"nosuch", "add"}},
      {{"--", "ls"}, "app", {"--", "ls"}},
      {{"--name", "ls"}, "app", {"--name", "ls"}},  // "ls" is the option's value
      {{"--name", "n", "ls"}, "app ls", {}},
      {{"--nosuch"}, "app", {"--nosuch"}},  // no command word follows: the root's own error
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.selected);
    auto walked = Walk(root_, c.args);
    ASSERT_TRUE(walked.ok()) << walked.error().message();
    EXPECT_EQ(walked->command->CommandPath(), c.selected);
    EXPECT_EQ(walked->rest, c.rest);
  }
}

TEST_F(ExecuteTest, RootOptionsBeforeTheCommandWordReachThePreRun) {
  // The root parses the first two words during the walk, and ls parses -a afterwards. ls has no
  // pre-run action of its own, so the root's runs and is told about ls.
  EXPECT_EQ(RunLine({"--trace", "--name=n", "ls", "-a", "d"}), 0);
  EXPECT_TRUE(trace_);
  EXPECT_TRUE(all_);
  EXPECT_EQ(name_, "n");
  EXPECT_EQ(events_, (std::vector<std::string>{"prerun app ls d", "run app ls d"}));
  EXPECT_EQ(err_.str(), "");
}

TEST_F(ExecuteTest, WalkErrorPointsToRootHelp) {
  // The word ls makes the walk parse --nosuch with the root's options, so the error arises inside
  // Walk and gives the short hint in place of a usage text.
  EXPECT_EQ(RunLine({"--nosuch", "ls"}), 1);
  EXPECT_EQ(err_.str(), "Error: unknown flag: --nosuch\nRun 'app --help' for usage.\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(events_.empty());
}

TEST_F(ExecuteTest, OptionErrorOfTheSelectedCommandShowsItsUsage) {
  // Root options after the command word belong to the command, which does not know them.
  EXPECT_EQ(RunLine({"ls", "--trace"}), 1);
  EXPECT_EQ(err_.str(), "Error: unknown flag: --trace\n" + Usage("ls") + "\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(events_.empty());
}

TEST_F(ExecuteTest, RunnerErrorShowsItsUsage) {
  // The runner itself counts the arguments, so the pre-run event is already logged when the error
  // appears.
  EXPECT_EQ(RunLine({"grp", "add"}), 1);
  EXPECT_EQ(err_.str(), "Error: need a NAME argument\n" + Usage("grp add") + "\n");
  EXPECT_EQ(events_, (std::vector<std::string>{"prerun app grp add"}));
}

TEST_F(ExecuteTest, HelpIsPrintedInsteadOfRunning) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"ls", "--help"}, "ls"},
      {{"ls", "x", "-h"}, "ls"},
      {{"-h", "ls"}, "ls"},
      {{"grp"}, "grp"},
      {{"grp", "nosuch"}, "grp"},
      {{"help", "grp", "add"}, "grp add"},
      {{"help", "grp", "nosuch"}, "grp"},
      {{"help"}, ""},
      {{"nosuch"}, ""},  // the root runs: here it records, in the client it prints the root help
  };
  for (const auto& [args, path] : cases) {
    SCOPED_TRACE(args[0]);
    // Each case gets a fresh tree, as output and events would otherwise pile up from one case to
    // the next.
    Tree t;
    if (args[0] == "nosuch") {
      EXPECT_EQ(t.RunLine(args), 0);
      EXPECT_EQ(t.events_, (std::vector<std::string>{"prerun app nosuch", "run app nosuch"}));
      continue;
    }
    EXPECT_EQ(t.RunLine(args), 0);
    EXPECT_EQ(t.out_.str(), t.Help(path));
    EXPECT_EQ(t.err_.str(), "");
    // The help command is an ordinary command (the pre-run action runs); nothing else runs.
    for (const auto& e : t.events_) EXPECT_EQ(e.rfind("prerun app help", 0), 0u) << e;
  }
}

// The explainers are called at the moment the parser's own output allows: before the help, the
// root's runner or an option error that an unmatched word leads to; after an unknown option's
// error and usage.
TEST_F(ExecuteTest, ExplainersComeBesideWhatTheParserPrints) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> events;  // explainer calls and runs, in order
  };
  const std::vector<Case> cases = {
      {{"nosuch", "x"}, 0, {"prerun app nosuch x", "unmatched app nosuch", "run app nosuch x"}},
      {{"--trace", "nosuch"}, 0, {"prerun app nosuch", "unmatched app nosuch", "run app nosuch"}},
      {{"grp", "nosuch", "add"}, 0, {"unmatched app grp nosuch", "help"}},
      {{"grp", "nosuch", "-h"}, 0, {"unmatched app grp nosuch", "help"}},
      {{"nosuch", "-x"}, 1, {"unmatched app nosuch", "error"}},
      {{"ls", "-ax", "d"}, 1, {"error", "unknown app ls -x"}},
      {{"grp", "add", "--nosuch=1"}, 1, {"error", "unknown app grp add --nosuch"}},
      // Words after a command without sub-commands are its arguments.
      {{"ls", "nosuch"}, 0, {"prerun app ls nosuch", "run app ls nosuch"}},
      {{"ls", "--all=maybe"}, 1, {"error"}},
      {{"--", "nosuch"}, 0, {"prerun app nosuch", "run app nosuch"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Tree t;
    // What the parser has written since the last event: the help, an error, or nothing.
    auto written = [&t] {
      if (!t.out_.str().empty()) t.events_.push_back("help");
      if (!t.err_.str().empty()) t.events_.push_back("error");
      t.out_.str("");
      t.err_.str("");
    };
    Explainers explain;
    explain.unmatched_word = [&](const Command& command, const std::string& word) {
      written();
      t.events_.push_back("unmatched " + command.CommandPath() + " " + word);
    };
    explain.unknown_option = [&](const Command& command, const std::string& option) {
      written();
      t.events_.push_back("unknown " + command.CommandPath() + " " + option);
    };
    Status s = Execute(t.root_, c.args, explain);
    written();
    EXPECT_EQ(s.ok() ? 0 : s.error().exit_status(), c.status);
    EXPECT_EQ(t.events_, c.events);
  }
  // A pre-run action that ends the run leaves the word unexplained.
  Tree t;
  t.root_.SetPreRun([](Command&, const auto&) { return Status(ExitWith(0)); });
  bool called = false;
  Explainers explain;
  explain.unmatched_word = [&called](const Command&, const std::string&) { called = true; };
  EXPECT_TRUE(Execute(t.root_, {"nosuch"}, explain).error().kind() == ErrorKind::kExit);
  EXPECT_FALSE(called);
}

TEST_F(ExecuteTest, HelpOfAnUnknownTopic) {
  // An unknown topic still ends with status 0, and its message goes to out_, followed by the
  // root's usage.
  EXPECT_EQ(RunLine({"help", "nosuch"}), 0);
  EXPECT_EQ(out_.str(), "Unknown help topic \"nosuch\"\n" + Usage(""));
}

TEST_F(ExecuteTest, HelpAndUsageLayout) {
  std::vector<std::string> tags;
  int64_t verbose = 0;
  int32_t depth = 0;
  std::string label;
  OptionSet& ls = root_.FindPath("ls")->Options();
  // The defaults show the forms a listing can take: a number, a bracketed list, a quoted string
  // with escapes, and a counter at zero that prints no default.
  ls.AddInt32(&depth, "depth", "", 2, "how deep");
  ls.AddStringList(&tags, "tags", "t", {"a", "b c"}, "tags to show");
  ls.AddCount(&verbose, "verbose", "v", "more detail");
  ls.AddString(&label, "label", "", "hi \"you\"", "");
  // Set on the root alone, yet expected in the texts of ls and grp as well; the footer receives
  // the command being shown.
  root_.SetUsageStyle({.options_heading = "Options:", .footer = [](const Command& c) {
                         return "\nSee " + c.CommandPath() + "\n";
                       }});
  FinishTree(root_);

  // The root has no description, so the text opens with its usage. The longest command name, help,
  // has four letters, so grp is followed by two blanks and help by one.
  EXPECT_EQ(Help(""),
            "Usage:\n"
            "  app [options]\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  grp  Command group for grp\n"
            "  help Help about any command\n"
            "  ls   List things\n"
            "\n"
            "Options:\n"
            "  -h, --help          help for app\n"
            "      --name string\n"
            "      --trace\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n"
            "\nSee app\n");
  // The widest entry, --verbose with its letter and type, takes 21 characters including the
  // indent, so help texts start after 24.
  EXPECT_EQ(Help("ls"),
            "List things\n"
            "\n"
            "Usage:\n"
            "  app ls [options] DIR\n"
            "\n"
            "Options:\n"
            "  -a, --all             show all\n"
            "      --depth int32     how deep (default 2)\n"
            "  -h, --help            help for ls\n"
            "      --label string     (default \"hi \\\"you\\\"\")\n"
            "  -t, --tags strings    tags to show (default [a,b c])\n"
            "  -v, --verbose count   more detail\n"
            "\nSee app ls\n");
  // grp has no runner, so its usage shows just the [command] form.
  EXPECT_EQ(Help("grp"),
            "Command group for grp\n"
            "\n"
            "Usage:\n"
            "  app grp [command]\n"
            "\n"
            "Available Commands:\n"
            "  add Add a name\n"
            "\n"
            "Options:\n"
            "  -h, --help   help for grp\n"
            "\n"
            "Use \"app grp [command] --help\" for more information about a command.\n"
            "\nSee app grp\n");
}

}  // namespace
}  // namespace vrex::cli
