// The hooks beside the entry file, the test run and plot's page opener, end to end.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/fault_shim.h"
#include "tests/support/logged_in.h"
#include "tests/support/run_support.h"

namespace vrex::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Runs the built client against a fake service and checks how scripts beside the entry file, the
// test run and the page opener show up in its output, its exit status and the upload stream. A
// test starts a service from a scenario, stores a login made for it, runs one command, then
// compares standard output, the log lines on standard error and the messages the service recorded.
// The hook tests share a tree holding one script for each end of the run, which a test overwrites
// before the run when it needs another behaviour.
class HookTest : public ::testing::Test {
 protected:
  HookTest() : front_(RunScenario()), login_(At(front_)) {
    tree_.Add("main.py", "m")
        .Add(".vrex-pre-run.sh", "echo \"pre $0 in $(pwd)\"; echo to-err >&2\n")
        .Add(".vrex-post-run.sh", "echo post\n");
    // Links in the temporary directory's path are resolved, because the expected text is compared
    // with the working directory the hook itself prints.
    dir_ = fs::canonical(tree_.path()).string();
  }
  // Declared before login_, as members are built in declaration order and login_ is made from a
  // running front_.
  FakeFront front_;
  LoggedIn login_;
  Tree tree_;
  std::string dir_;
};

TEST_F(HookTest, PreRunBeforeTheUploadInTheHookDirectoryPostRunAfterTheAnswers) {
  ProcessResult r = login_.Run({"run", "-e", tree_.Path("main.py")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The hook's standard error line is in the client's standard output, after its own output, and a
  // blank line closes what each hook printed. "done" is the service's answer, so its place shows
  // the order of hook, upload and hook.
  EXPECT_EQ(r.out, "pre ./.vrex-pre-run.sh in " + dir_ + "\nto-err\n\ndone\npost\n\n");
  // The hooks themselves are part of the tree.
  EXPECT_EQ(SentFiles(front_),
            (std::vector<std::string>{".vrex-post-run.sh", ".vrex-pre-run.sh", "main.py"}));
}

TEST_F(HookTest, NoVerifySkipsThePreRunHookOnly) {
  ProcessResult r = login_.Run({"run", "-e", tree_.Path("main.py"), "--no-verify"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "done\npost\n\n");
}

TEST_F(HookTest, AFailingPreRunHookStopsBeforeAnythingIsSent) {
  tree_.Add(".vrex-pre-run.sh", "echo secret output\nexit 3\n");
  ProcessResult r = login_.Run({"run", "-e", tree_.Path("main.py")});
  EXPECT_EQ(r.status, 1);
  // What the hook printed is withheld when it fails: neither stream has it, only its exit status
  // is reported.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(FatalLine("exit status 3")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("secret"), std::string::npos);
  EXPECT_TRUE(front_.Records().empty());
}

TEST_F(HookTest, AFailingPostRunHookEndsWithStatusOneAfterTheUpload) {
  tree_.Add(".vrex-post-run.sh", "echo hidden\nexit 5\n");
  // Without the pre-run hook's lines, standard output must be exactly the service's answer, which
  // shows that the failing hook's "hidden" was not printed.
  ProcessResult r = login_.Run({"run", "-e", tree_.Path("main.py"), "--no-verify"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "done\n");
  EXPECT_NE(r.err.find(FatalLine("exit status 5")), std::string::npos) << r.err;
  const std::vector<std::string> stream = RunStream(front_);
  ASSERT_FALSE(stream.empty());
  // The end marker had gone out before the hook failed, so the failure changes the exit status and
  // not the upload.
  EXPECT_EQ(stream.back(), "eos");
}

TEST_F(HookTest, AHookThatIsNotARegularFileIsRefused) {
  for (const std::string kind : {"directory", "fifo"}) {
    // Clears the constructor's script in the first round and the directory made by that round in
    // the second; mkfifo fails on a name that exists.
    fs::remove_all(tree_.path() / ".vrex-pre-run.sh");
    if (kind == "directory") {
      fs::create_directory(tree_.path() / ".vrex-pre-run.sh");
    } else {
      ASSERT_EQ(::mkfifo(tree_.Path(".vrex-pre-run.sh").c_str(), 0600), 0);
    }
    ProcessOptions options;
    // Opening a FIFO for reading waits for a writer, and none comes. The limit turns such a hang
    // into a failed check.
    options.timeout = std::chrono::seconds(30);
    ProcessResult r = login_.Run({"run", "-e", tree_.Path("main.py")}, options);
    ASSERT_FALSE(r.timed_out) << kind;  // a FIFO is not waited on
    EXPECT_EQ(r.status, 1) << kind;
    EXPECT_NE(r.err.find(FatalLine(tree_.Path(".vrex-pre-run.sh") + ": not a regular file")),
              std::string::npos)
        << kind << r.err;
    EXPECT_TRUE(front_.Records().empty()) << kind;
  }
}

TEST_F(HookTest, TheHookThatRunsIsTheOneThatWasChecked) {
  // Another file takes the hook's name after its check, as the hook is started.
  TempDir other;
  const fs::path swapped = other.path() / "swapped.sh";
  WriteFile(swapped, "echo swapped in\n");
  tree_.Add(".vrex-pre-run.sh", "echo checked\n");
  ProcessOptions options;
  options.env_set = WithFaults({"VREX_FAULT_SPAWN_SWAP=" + tree_.Path(".vrex-pre-run.sh"),
                                "VREX_FAULT_SWAP_WITH=" + swapped.string(),
                                "VREX_FAULT_LOG=" + (other.path() / "log").string()});
  ProcessResult r = login_.Run({"run", "-e", tree_.Path("main.py"), "--hide-client-log"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  // The swap was made (the name now holds the other file), yet the checked hook ran.
  EXPECT_EQ(ReadFile(other.path() / "log"), "swap " + tree_.Path(".vrex-pre-run.sh") + "\n");
  EXPECT_EQ(ReadFile(tree_.path() / ".vrex-pre-run.sh"), "echo swapped in\n");
  EXPECT_EQ(r.out, "checked\n\ndone\npost\n\n");
}

// A TMPDIR of the test's own, to see what the test run leaves behind.
class TestRunTest : public ::testing::Test {
 protected:
  ProcessOptions WithTmp() const {
    ProcessOptions options;
    options.env_set.push_back("TMPDIR=" + tmp_.str());
    return options;
  }
  // Holds after a run only if the client removed whatever it made under TMPDIR.
  bool TmpEmpty() const { return fs::is_empty(tmp_.path()); }
  TempDir tmp_;
};

TEST_F(TestRunTest, UploadsTheOneProgramWithItsFlagsAndRemovesItsDirectory) {
  FakeFront front(RunScenario({{{"say", "hello VREX!\n"}}}));
  LoggedIn login(At(front));
  ProcessResult r = login.Run({"testrun"}, WithTmp());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "hello VREX!\n");
  const std::string program =
      "#!/usr/bin/env python\n\nimport sys\n\nif __name__=='__main__':\n    print(sys.argv[1])\n";
  // Ties the literal to the totals below: the lines take 22, 1, 11, 1, 25 and 23 bytes, line feeds
  // included, which makes 83. One file of 83 bytes gives "sos 83 1".
  ASSERT_EQ(program.size(), 83u);
  EXPECT_EQ(RunStream(front),
            (std::vector<std::string>{"request", "sos 83 1", "content testrun.py 83 0 " + program,
                                      "eos"}));
  json request = RunRequest(front);
  EXPECT_EQ(request["command"], "run");
  // gpus 1 is the option's default, so it is not sent.
  EXPECT_EQ(request["flags"], json::parse(R"([
      {"varString": {"name": "args", "value": "'hello VREX!'"}},
      {"varUint32": {"name": "cpus", "value": 1}},
      {"varString": {"name": "entry", "value": "testrun.py"}},
      {"varBool": {"name": "interactive"}},
      {"varString": {"name": "memo", "value": "vrex cli testrun"}},
      {"varString": {"name": "memory", "value": "512M"}},
      {"varString": {"name": "shm-size", "value": "0M"}}])"));
  EXPECT_TRUE(TmpEmpty());
}

TEST_F(TestRunTest, AnArgumentIsARunnerErrorAndCreatesNothing) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  ProcessResult r = login.Run({"testrun", "x"}, WithTmp());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.starts_with(RunnerErrorStart("unknown argument(s)", "vrex testrun [options]")))
      << r.err;
  EXPECT_TRUE(TmpEmpty());
  EXPECT_TRUE(front.Records().empty());
}

// A fake browser opener first on PATH, recording each address it is given on a line.
class PlotTest : public ::testing::Test {
 protected:
  PlotTest() {
    // The script writes its first argument and the number of arguments. A line ending in "|1"
    // therefore proves that the address came as one argument, with its "?" and "&" untouched by a
    // shell.
    WriteFile(bin_.path() / "xdg-open", "#!/bin/sh\nprintf '%s|%s\\n' \"$1\" \"$#\" >> \"" +
                                            (bin_.path() / "opened").string() + "\"\n");
    ::chmod((bin_.path() / "xdg-open").c_str(), 0755);
  }
  ProcessOptions WithOpener() const {
    ProcessOptions options;
    const char* path = std::getenv("PATH");
    // The directory goes first so that this opener hides an installed one; the rest of PATH stays
    // for the other programs.
    options.env_set.push_back("PATH=" + bin_.str() + ":" + (path ? path : "/usr/bin:/bin"));
    return options;
  }
  std::string Opened() const {
    // No file means the opener was not run, which reads the same as an empty record.
    return fs::exists(bin_.path() / "opened") ? ReadFile(bin_.path() / "opened") : "";
  }
  TempDir bin_;
};

std::string PlotScenario(const std::vector<std::string>& pieces) {
  json steps = json::array();
  // One step for each piece, so a test decides where the text is cut between the service's
  // answers.
  for (const std::string& p : pieces) steps.push_back({{"say", p}});
  return json{{"calls", {{"ExecuteInteractive", {{"plot", steps}}}}}}.dump();
}

TEST_F(PlotTest, PagesOpenOnlyWhenAskedOnceTwoLineFeedsArrived) {
  // The cuts fall inside lines: the first line gets its line feed from the second piece, and the
  // Visdom address comes in the third, which also brings the second line feed. The client has to
  // join the pieces before it looks for addresses.
  FakeFront front(PlotScenario(
      {"Tensorboard is at http://t/1?a=1&b=2", "\nVisdom is ", "at https://v/2\n", "more\n"}));
  LoggedIn login(At(front));
  const struct {
    std::vector<std::string> options;
    std::string opened;
  } cases[] = {
      {{}, ""},
      {{"--ot"}, "http://t/1?a=1&b=2|1\n"},
      {{"--ov"}, "https://v/2|1\n"},
      {{"--ot", "--ov"}, "http://t/1?a=1&b=2|1\nhttps://v/2|1\n"},
  };
  for (const auto& c : cases) {
    // The opener appends, so the record of the case before must go. Removing a file that is not
    // there is no error.
    fs::remove(bin_.path() / "opened");
    std::vector<std::string> args = {"plot", "a/b/1", "--hide-client-log"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = login.Run(args, WithOpener());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Tensorboard is at http://t/1?a=1&b=2\nVisdom is at https://v/2\nmore\n");
    EXPECT_EQ(Opened(), c.opened) << c.options.size();
  }
}

TEST_F(PlotTest, OtherSchemesAndShortLinesOpenNothing) {
  // The first set has complete lines with a scheme that does not count, "HTTP" in capitals
  // included. In the second the lines end before an address, and the one that follows on a line of
  // its own must not be taken for theirs.
  for (const auto& pieces : std::vector<std::vector<std::string>>{
           {"Tensorboard is at ftp://t\n", "Visdom is at HTTP://v\n"},
           {"Tensorboard is\n", "Visdom\n", "is at http://late\n"}}) {
    FakeFront front(PlotScenario(pieces));
    LoggedIn login(At(front));
    ProcessResult r = login.Run({"plot", "a/b/1", "--ot", "--ov"}, WithOpener());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Opened(), "");
  }
}

}  // namespace
}  // namespace vrex::testing
