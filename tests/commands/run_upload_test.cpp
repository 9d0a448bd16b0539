// The run commands end to end against the service: what the upload stream carries, what is left
// out, what stops an upload before any content, and how an upload ends early.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// Runs the client's upload commands on small trees made for each test and checks the exact
// messages the service received, the log lines and the exit status. A test fixes the upload limits
// in the stored login, builds a tree, runs the client once or once per case, and reads back the
// recorded stream: the request, the totals, the pieces of each file, then the end marker. Refusals
// are told apart by how far that stream got, from no call at all to pieces without an end. Tests
// that need a file to change at a set moment do it through fault variables in the client's
// environment.
ProcessOptions InDir(const fs::path& dir) {
  ProcessOptions options;
  options.cwd = dir.string();
  return options;
}

// For runs that could wait forever when they go wrong: the test then fails on timed_out, or on the
// exit status, and does not hang.
ProcessOptions Within(std::chrono::seconds timeout) {
  ProcessOptions options;
  options.timeout = timeout;
  return options;
}

TEST(RunUploadTest, TheStreamCarriesRequestTotalsEveryPieceAndTheEnd) {
  FakeFront front(RunScenario({{{"log", "starting"}}, {{"say", "done\n"}}}));
  // Pieces of 8 bytes put the edge cases in reach of tiny files: 8 bytes make one piece, 9 make
  // two, and an empty file still makes one so that its name arrives.
  LoggedIn login(At(front, {.chunk_size = 8}));
  Tree tree;
  tree.Add("main.py", "print(1)\n")
      .Add("empty")
      .Add("B.txt", "x")
      .Add("sub/eight", "12345678")
      .Add("sub/nine", "123456789")
      .Add("sub/deeper/one", "1");

  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "done\n");
  // The totals are 1 + 0 + 9 + 1 + 8 + 9 = 28 bytes in 6 files. A content line shows name, size,
  // offset and data; a later piece has an empty name and size 0 and is placed by its offset, as in
  // "content  0 8 9" for the ninth byte of sub/nine. Files go in byte order of their paths, so
  // "B.txt" comes before "empty".
  EXPECT_EQ(RunStream(front), (std::vector<std::string>{
                                  "request",
                                  "sos 28 6",
                                  "content B.txt 1 0 x",
                                  "content empty 0 0 ",
                                  "content main.py 9 0 print(1)",
                                  "content  0 8 \n",
                                  "content sub/deeper/one 1 0 1",
                                  "content sub/eight 8 0 12345678",
                                  "content sub/nine 9 0 12345678",
                                  "content  0 8 9",
                                  "eos",
                              }));
  json request = RunRequest(front);
  EXPECT_EQ(request["command"], "run");
  EXPECT_FALSE(request.contains("flags")) << request;  // "main.py" is the default entry
  EXPECT_FALSE(request["token"].get<std::string>().empty());
  EXPECT_EQ(request["full_command_line"], json::array({"run", "-e", tree.Path("main.py")}));

  std::vector<std::string> log = LogMessages(r.err);
  // Progress counts files and bytes apart: the empty file moves the first from 1/6 to 2/6 and
  // leaves the second at 1 B of 28 B, 3.57%. After main.py it is 1 + 0 + 9 = 10 B, 35.71%.
  const std::vector<std::string> head = {".vrexignore check - start",
                                         ".vrexignore check - done",
                                         "file integrity check - start",
                                         "file integrity check - done",
                                         "B.txt 1 B - start",
                                         "B.txt 1 B - done (1/6 16.67%) (1 B/28 B 3.57%)",
                                         "empty 0 B - start",
                                         "empty 0 B - done (2/6 33.33%) (1 B/28 B 3.57%)",
                                         "main.py 9 B - start",
                                         "main.py 9 B - done (3/6 50.00%) (10 B/28 B 35.71%)"};
  ASSERT_GE(log.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + head.size()), head);
  // The service's "log" step ends up in the client's own log as a warning, while its "say" step
  // goes to standard output.
  EXPECT_EQ(log.back(), "starting");
  EXPECT_NE(r.err.find("level=warning msg=starting"), std::string::npos);
}

TEST(RunUploadTest, TheEntryDirectoryIsTheRootAndOnlyTheBaseNameTravels) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  Tree tree;
  tree.Add("top.py", "t").Add("src/train.py", "x").Add("src/models/util.py", "u");
  // The entry is given relative to the working directory, one level above it. The root becomes
  // src, so top.py stays behind and the paths sent lose their "src/".
  ProcessResult r =
      login.Run({"run", "-e", "src/train.py", "--hide-client-log"}, InDir(tree.path()));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(SentFiles(front), (std::vector<std::string>{"models/util.py", "train.py"}));
  EXPECT_EQ(RunRequest(front)["flags"],
            json::parse(R"([{"varString": {"name": "entry", "value": "train.py"}}])"));
  // --hide-client-log leaves the checks' lines only.
  EXPECT_EQ(
      LogMessages(r.err),
      (std::vector<std::string>{".vrexignore check - start", ".vrexignore check - done",
                                "file integrity check - start", "file integrity check - done"}));
}

TEST(RunUploadTest, IgnoredFilesAndSymbolicLinksAreNeitherSentNorReported) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  Tree tree;
  tree.Add("main.py", "m")
      .Add(".vrexignore", "data/\n")
      .Add("data/big.bin", "d")
      .Add("__pycache__/main.cpython.pyc", "c")
      .Add("x.pyc", "c")
      .Add(".git/config", "g")
      .Add("sub/.vrexignore", "secret.txt\n")
      .Add("sub/secret.txt", "s")
      .Add("sub/keep.txt", "k")
      .Add(".hidden-file", "h");
  // Three kinds of link: to a file, to a directory and to nothing. The last must not stop the
  // listing with an error either.
  fs::create_symlink(tree.path() / "main.py", tree.path() / "link.py");
  fs::create_directory_symlink(tree.path() / "sub", tree.path() / "linkdir");
  fs::create_symlink(tree.path() / "missing", tree.path() / "dangling");

  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
  ASSERT_EQ(r.status, 0) << r.err;
  // The ignore files travel themselves, and a file whose name begins with a dot is allowed, unlike
  // such a directory. The .pyc files and .git are named by neither ignore file of this tree, so
  // the built-in patterns leave them out.
  EXPECT_EQ(SentFiles(front), (std::vector<std::string>{".hidden-file", ".vrexignore", "main.py",
                                                        "sub/.vrexignore", "sub/keep.txt"}));
  // 1 for .hidden-file, 6 for "data/" and its line feed, 1 for main.py, 11 for "secret.txt" and
  // its line feed, and 1 for keep.txt: 20 bytes in 5 files. Ignored files must not count in the
  // totals.
  EXPECT_EQ(RunStream(front)[1], "sos 20 5");
  for (const char* name : {"link", "dangling", "secret", "big.bin", "pyc", "config"}) {
    EXPECT_EQ(r.err.find(name), std::string::npos) << name;
  }
}

TEST(RunUploadTest, BadNamesStopTheUploadBeforeAnyContent) {
  const std::string hint = "you can use a .vrexignore file to ignore files and directories";
  const std::string characters =
      "valid filename characters are\nA B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
      "a b c d e f g h i j k l m n o p q r s t u v w x y z\n0 1 2 3 4 5 6 7 8 9 . _ -\n"
      "+   [ ] { } ( ) '";
  const struct {
    std::string file;
    std::vector<std::string> lines;  // the last log lines
  } cases[] = {
      {".hidden/x.py",
       {".hidden/x.py: invalid filename character",
        "directory whose name begins with \".\" is not allowed", hint}},
      {"sub/a#b.py", {"sub/a#b.py: invalid filename character", characters, hint}},
      {"\xea\xb0\x80.py", {"\xea\xb0\x80.py: invalid filename character", characters, hint}},
      // Where "/" separates, a backslash is part of a name: it must not travel as a separator.
      {"a\\b.py", {"a\\b.py: invalid filename character", characters, hint}},
  };
  for (const auto& c : cases) {
    FakeFront front(RunScenario());
    LoggedIn login(At(front));
    Tree tree;
    tree.Add("main.py", "m").Add(c.file, "x");
    ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
    EXPECT_EQ(r.status, 1) << c.file;
    std::vector<std::string> log = LogMessages(r.err);
    ASSERT_GE(log.size(), c.lines.size()) << r.err;
    EXPECT_EQ(std::vector<std::string>(log.end() - c.lines.size(), log.end()), c.lines);
    // The request may have gone out before the names were checked, but neither totals nor content
    // may follow it.
    for (const std::string& m : RunStream(front)) EXPECT_EQ(m, "request") << c.file;
  }
}

TEST(RunUploadTest, LimitsAllowTheMaximumAndRefuseOneMore) {
  // Three files, 10 bytes.
  const struct {
    uint64_t max_size;
    uint64_t max_files;
    std::string fatal;
  } cases[] = {
      {10, 3, ""},
      {9, 3, "total size of files cannot exceed 9 B"},
      {10, 2, "total number of files cannot exceed 2"},
  };
  for (const auto& c : cases) {
    FakeFront front(RunScenario());
    LoggedIn login(At(front, {.max_source_files = c.max_files, .max_source_size = c.max_size}));
    Tree tree;
    tree.Add("main.py", "12345").Add("a", "123").Add("b", "12");
    ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
    if (c.fatal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(SentFiles(front).size(), 3u);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(FatalLine(c.fatal)), std::string::npos) << r.err;
      EXPECT_TRUE(SentFiles(front).empty());
    }
  }
}

// Over a limit, the line before the fatal one names the top-level entries holding the most, of
// what would have gone up (ignored files left out), by the limit gone over.
TEST(RunUploadTest, OverALimitTheLargestTopLevelEntriesAreNamedFirst) {
  const struct {
    uint64_t max_size;
    uint64_t max_files;
    std::vector<std::string> last_lines;
  } cases[] = {
      {1000,
       100,
       {"largest top-level entries: data/ 1.2 KiB (3 files), weights.bin 300 B, .vrexignore 6 B, "
        "main.py 5 B, src/ 4 B (2 files)",
        "total size of files cannot exceed 1000 B"}},
      {100000,
       6,
       {"top-level entries with the most files: data/ 3 files (1.2 KiB), src/ 2 files (4 B), "
        ".vrexignore 1 file (6 B), main.py 1 file (5 B), weights.bin 1 file (300 B)",
        "total number of files cannot exceed 6"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_lines[1]);
    FakeFront front(RunScenario());
    LoggedIn login(At(front, {.max_source_files = c.max_files, .max_source_size = c.max_size}));
    Tree tree;
    tree.Add("main.py", "12345")
        .AddRandom("data/a.bin", 1000)
        .AddRandom("data/b/c.bin", 200)
        .Add("data/d.txt", "")
        .AddRandom("weights.bin", 300)
        .Add("src/x.py", "12")
        .Add("src/y.py", "34")
        .AddRandom("logs/big.log", 100000)
        .Add(".vrexignore", "logs/\n");
    ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> log = LogMessages(r.err);
    ASSERT_GE(log.size(), 2u) << r.err;
    EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), c.last_lines) << r.err;
    EXPECT_TRUE(SentFiles(front).empty());
  }
}

TEST(RunUploadTest, EntryAndConfigRefusalsContactNothing) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  Tree tree;
  tree.Add("setup.py", "s")
      .Add("main.txt", "m")
      .Add("skip.py", "s")
      .Add("skip.json", "{}")
      .Add("conf.yml", "a: 1")
      .Add(".vrexignore", "skip.*\n");
  // A directory with a valid entry extension, so that only the check of the file type can refuse
  // it.
  fs::create_directories(tree.path() / "dir.py");
  const std::string t = tree.path().string();
  const struct {
    std::vector<std::string> args;
    std::string fatal;
  } cases[] = {
      {{"run", "-e", t + "/main.txt"}, t + "/main.txt: invalid entry file extension"},
      {{"run", "-e", t + "/./setup.py"}, t + "/setup.py: cannot be the entry file"},
      {{"run", "-e", t + "/none.py"}, t + "/none.py: no such a file"},
      {{"run", "-e", t + "/dir.py"}, t + "/dir.py: not a regular file"},
      {{"run", "-e", t + "/skip.py"}, t + "/skip.py: is ignored by .vrexignore"},
      {{"infer", "a/b/c", "ck", "-e", t + "/x/../skip.py"},
       t + "/skip.py: is ignored by .vrexignore"},
      {{"automl", "run", "-c", t + "/conf.yml"}, t + "/conf.yml: invalid config file extension"},
      {{"automl", "run", "-c", t + "/skip.json"}, t + "/skip.json: is ignored by .vrexignore"},
      {{"run", "-e", ""}, "you have to set an entry"},
      {{"automl", "run", "-c", ""}, "you have to set a config"},
      {{"submit", "bad", "ck"}, "invalid argument: bad"},
      {{"automl", "rerun", "a/b"}, "invalid argument: a/b"},
  };
  for (const auto& c : cases) {
    ProcessResult r = login.Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_NE(r.err.find(FatalLine(c.fatal)), std::string::npos) << r.err;
  }
  // One service stands behind all the cases, so a call made by any of them would show here.
  EXPECT_TRUE(front.Records().empty());
}

TEST(RunUploadTest, ShowingTheIgnoreTextOrTheLimitsContactsNothing) {
  FakeFront front(RunScenario());
  // The limits come from the stored login and need no call: 1536 B is 1.5 times 1024, hence "1.5
  // KiB".
  LoggedIn login(At(front, {.max_source_files = 7, .max_source_size = 1536}));
  ProcessResult r = login.Run({"run", "--show-default-vrexignore"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("# VREX specific settings\nvrex\n.vrex.old\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n# Pyre type checker\n.pyre/\n")) << r.out;
  r = login.Run({"automl", "run", "--show-limits"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "maximum number of files: 7\nmaximum total size of files: 1.5 KiB\n");
  EXPECT_TRUE(front.Records().empty());
}

TEST(RunUploadTest, NoFileOptionSendsEmptyTotalsAndNoChecks) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  ProcessResult r = login.Run({"submit", "s/c/1", "ckpt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The stream keeps its shape without files: the totals are sent as zeros and the end follows at
  // once. As nothing is listed, no check lines are logged either.
  EXPECT_EQ(RunStream(front), (std::vector<std::string>{"request", "sos 0 0", "eos"}));
  EXPECT_EQ(RunRequest(front)["arguments"], json::array({"s/c/1", "ckpt"}));
  EXPECT_TRUE(LogMessages(r.err).empty()) << r.err;
}

TEST(RunUploadTest, AChunkSizeOfZeroIsRefusedBeforeAnythingIsSent) {
  FakeFront front(RunScenario());
  // With pieces of 0 bytes no file could ever be sent to its end, so the stored value is refused
  // before the service is called.
  LoggedIn login(At(front, {.chunk_size = 0}));
  Tree tree;
  tree.Add("main.py", "m");
  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(FatalLine("the stored upload chunk size is 0: please login again")),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(front.Records().empty());
}

TEST(RunUploadTest, AServiceThatEndsTheCallMidUploadIsDrainedThenFatal) {
  // The service takes three messages, answers and closes with status 8, which gRPC names
  // ResourceExhausted. The client still has most of its pieces to send at that point: 24 MiB in
  // pieces of 64 KiB are 384. The size limit is raised so that it does not stop the run first.
  FakeFront front(json{{"calls",
                        {{"Run",
                          {{{"recv", 3}},
                           {{"say", "no room"}},
                           {{"status", {{"code", 8}, {"message", "quota"}}}}}}}}}
                      .dump());
  LoggedIn login(At(front, {.chunk_size = 65536, .max_source_size = 64 << 20}));
  Tree tree;
  tree.Add("main.py", "m").AddRandom("big.bin", 24 << 20);
  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py"), "--hide-client-log"},
                              Within(std::chrono::seconds(30)));
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> log = LogMessages(r.err);
  ASSERT_GE(log.size(), 3u) << r.err;
  // The answer already on its way is still read and logged, then the status that ended the call,
  // and last the fatal line with the same status. Without the reading, "no room" would be lost.
  EXPECT_EQ(log[log.size() - 3], "file upload failed: no room") << r.err;
  EXPECT_EQ(log[log.size() - 2],
            "file upload failed: rpc error: code = ResourceExhausted desc = quota");
  EXPECT_EQ(log.back(), "rpc error: code = ResourceExhausted desc = quota");
  EXPECT_NE(r.err.find("level=fatal"), std::string::npos);
}

TEST(RunUploadTest, AnUnreadableFileEndsTheUploadWithTheSystemsText) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front));
  Tree tree;
  tree.Add("main.py", "m").Add("secret.txt", "s");
  // Listing a file needs no right to read it, so secret.txt is found as usual and the failure
  // comes from opening it.
  fs::permissions(tree.path() / "secret.txt", fs::perms::none);
  ProcessOptions options;
  // Root reads every file: there the open is made to fail as it would for anybody else.
  if (::geteuid() == 0)
    options.env_set = WithFaults({"VREX_FAULT_OPEN=" + tree.Path("secret.txt")});
  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")}, options);
  fs::permissions(tree.path() / "secret.txt", fs::perms::owner_all);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(FatalLine("open " + tree.Path("secret.txt") + ": Permission denied")),
            std::string::npos)
      << r.err;
}

// What a run that saw `rel` in its listing then opens: the fault shim puts `with` in its place
// just before the upload opens it (after `skip` opens left alone), so the change falls between
// listing and opening every time.
ProcessResult RunWithSwap(const LoggedIn& login, const Tree& tree, const std::string& rel,
                          const fs::path& with, int skip) {
  ProcessOptions options = Within(std::chrono::seconds(30));
  // The shim gets full paths: the name to watch, what to put there, and how many opens of that
  // name to let pass first.
  options.env_set =
      WithFaults({"VREX_FAULT_SWAP=" + tree.Path(rel), "VREX_FAULT_SWAP_WITH=" + with.string(),
                  "VREX_FAULT_SWAP_SKIP=" + std::to_string(skip)});
  return login.Run({"run", "-e", tree.Path("main.py")}, options);
}

TEST(RunUploadTest, WhatIsNoLongerTheListedFileEndsTheUploadAndNothingOutsideTravels) {
  const std::string changed = ": changed while it was being sent: ";
  const struct {
    std::string rel;   // replaced after its listing
    std::string with;  // by this, made outside the tree
    int skip;          // opens before the upload's: the ignore files are looked for in "z"
    std::string fatal;
  } cases[] = {
      {"z", "dir-link", 1, "z" + changed + "not a directory"},
      {"z/key.txt", "file-link", 0, "z/key.txt" + changed + "not a regular file"},
      {"z/key.txt", "fifo", 0, "z/key.txt" + changed + "not a regular file"},  // not a hang
  };
  for (const auto& c : cases) {
    FakeFront front(RunScenario());
    LoggedIn login(At(front));
    Tree tree;
    tree.Add("main.py", "m").Add("z/key.txt", "public key..");
    TempDir outside;
    fs::create_directories(outside.path() / "secret");
    // As long as the text it replaces, 12 bytes each, so a comparison of sizes could not notice
    // the change.
    WriteFile(outside.path() / "secret" / "id_rsa", "PRIVATE KEY!");
    fs::create_directory_symlink(outside.path() / "secret", outside.path() / "dir-link");
    fs::create_symlink(outside.path() / "secret" / "id_rsa", outside.path() / "file-link");
    ASSERT_EQ(::mkfifo((outside.path() / "fifo").c_str(), 0600), 0);

    ProcessResult r = RunWithSwap(login, tree, c.rel, outside.path() / c.with, c.skip);
    ASSERT_FALSE(r.timed_out) << c.with;
    EXPECT_EQ(r.status, 1) << c.with << r.err;
    EXPECT_NE(r.err.find(FatalLine(tree.Path(c.fatal))), std::string::npos) << r.err;
    // Looks for the outside file's content and for its name, since following the directory link
    // could give away the name alone.
    for (const std::string& m : RunStream(front)) {
      EXPECT_EQ(m.find("PRIVATE"), std::string::npos) << c.with << ": " << m;
      EXPECT_EQ(m.find("id_rsa"), std::string::npos) << c.with << ": " << m;
    }
  }
}

// The faults that take z/x away after the integrity pass counted it: the fault shim removes it (or
// puts a FIFO there) at the first open of `at`. Only the sending opens a/0 and z/x (larger than a
// piece, they are not read ahead), so the fault comes after the totals went out; the upload's own
// walk, held up by the thousands of files in b, lists z before (`at` z/x) or after it.
struct GoneCase {
  // The file whose first open springs the fault. With z/x it vanishes as it is about to be opened;
  // with a/0, which is sent early, it is gone long before its turn.
  std::string at;
  bool fifo;
  // Relative to the tree's root, which the test puts in front.
  std::string fatal;
};
const GoneCase kGoneCases[] = {
    {"z/x", false, "z/x: removed before it was sent"},
    {"a/0", false, "z/x: removed before it was sent"},
    {"a/0", true, "z/x: changed while it was being sent: not a regular file"},
};
constexpr int kHoldingFiles = 4100;

std::vector<std::string> GoneFaults(const fs::path& root, const GoneCase& c) {
  std::vector<std::string> faults = {"VREX_FAULT_GONE=" + (root / "z/x").string(),
                                     "VREX_FAULT_GONE_AT=" + (root / c.at).string()};
  // Left unset for plain removal; the variable is added only for the case that wants a FIFO.
  if (c.fifo) faults.push_back("VREX_FAULT_GONE_FIFO=1");
  return WithFaults(faults);
}

TEST(RunUploadTest, AFileGoneAfterTheTotalsWentOutEndsTheUploadAfterTheDraining) {
  // Built once for all cases because of its thousands of files. Only a/0 and z/x are made anew in
  // the loop.
  Tree tree;
  tree.Add("main.py", "m").Add("zz/y", "y");
  for (int i = 0; i < kHoldingFiles; ++i) tree.Add("b/" + std::to_string(i));
  for (const GoneCase& c : kGoneCases) {
    SCOPED_TRACE(c.at + (c.fifo ? " fifo" : ""));
    // One byte more than the chunk size of 65536, so each of the two files takes two pieces and is
    // not read ahead.
    tree.Add("a/0", std::string(65537, 'a'));
    // A case can leave a FIFO under this name, and writing the new content into that would wait
    // for a reader.
    fs::remove(tree.path() / "z/x");
    tree.Add("z/x", std::string(65537, 'x'));
    FakeFront front(RunScenario({{{"say", "upload incomplete"}}}));
    LoggedIn login(At(front, {.chunk_size = 65536, .max_source_files = 5000}));
    ProcessOptions options = Within(std::chrono::seconds(60));
    options.env_set = GoneFaults(tree.path(), c);
    ProcessResult r = login.Run({"run", "-e", tree.Path("main.py"), "--hide-client-log"}, options);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> log = LogMessages(r.err);
    ASSERT_GE(log.size(), 2u) << r.err;
    // The service's answer to the upload cut short, then the file.
    EXPECT_EQ(log[log.size() - 2], "file upload failed: upload incomplete") << r.err;
    EXPECT_EQ(log.back(), tree.Path(c.fatal)) << r.err;
    EXPECT_NE(r.err.find("level=fatal"), std::string::npos) << r.err;
    // It was announced, and nothing after it went.
    const std::vector<std::string> stream = RunStream(front);
    // Twice 65537 for a/0 and z/x plus one byte each for main.py and zz/y make 131076; the files
    // in b are empty. The count adds those four to the 4100. The vanished file is in both figures,
    // so it was still there when the totals were made.
    EXPECT_EQ(
        std::count(stream.begin(), stream.end(), "sos 131076 " + std::to_string(kHoldingFiles + 4)),
        1);
    EXPECT_EQ(std::count(stream.begin(), stream.end(), "eos"), 0);
    const std::vector<std::string> sent = SentFiles(front);
    // "z/x" sorts before "zz/y", as "/" comes before "z", so the upload has to stop between them.
    // main.py comes earlier and must have been sent.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "zz/y"), 0);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "main.py"), 1);
  }
}

TEST(RunUploadTest, AFileRewrittenWhileItIsSentEndsTheUploadBeforeItsLastPiece) {
  FakeFront front(RunScenario());
  LoggedIn login(At(front, {.chunk_size = 8}));
  Tree tree;
  // 64 bytes in pieces of 8 make eight pieces, the last at offset 56. The file is thus still being
  // read in parts when the rewriting happens, and the change can be noticed before that last
  // piece.
  tree.Add("main.py", "m").Add("data.bin", std::string(64, 'O'));
  ProcessOptions options = Within(std::chrono::seconds(30));
  // After its first piece is read, another program rewrites the file in place.
  options.env_set = WithFaults({"VREX_FAULT_REWRITE=" + tree.Path("data.bin")});
  ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")}, options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(FatalLine(tree.Path("data.bin") + ": file changed as it was read")),
            std::string::npos)
      << r.err;
  // Its last piece and the end never went out (the first ones may have).
  const std::vector<std::string> stream = RunStream(front);
  EXPECT_EQ(std::count(stream.begin(), stream.end(), "eos"), 0) << ::testing::PrintToString(stream);
  // The old content is all "O", so a piece of "N" at offset 56 would be the rewritten text sent as
  // the end of the old file.
  EXPECT_EQ(std::count(stream.begin(), stream.end(), "content  0 56 NNNNNNNN"), 0)
      << ::testing::PrintToString(stream);
}

TEST(RunUploadTest, ManySmallFoldersGoUpWithinALowLimitOfOpenFiles) {
  // Each folder's file keeps its folder open while it waits to be sent.
  FakeFront front(RunScenario());
  // 601 files are over the default limit of 100, which would stop the run before any folder is
  // kept open.
  LoggedIn login(At(front, {.max_source_files = 1000}));
  Tree tree;
  tree.Add("main.py", "m");
  for (int i = 0; i < 600; ++i) tree.Add("d" + std::to_string(1000 + i) + "/f", "x");
  // The limit is set in the shell and passes to the client through exec. 64 descriptors for 600
  // folders means that folders must be closed again while the upload goes on.
  ProcessResult r = login.RunInShell("ulimit -n 64 && exec \"$@\"",
                                     {"run", "-e", tree.Path("main.py"), "--hide-client-log"},
                                     Within(std::chrono::seconds(30)));
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> sent = SentFiles(front);
  ASSERT_EQ(sent.size(), 601u);
  EXPECT_EQ(sent.back(), "main.py");
}

// The messages after `line`, which must be among them.
std::vector<std::string> After(const std::vector<std::string>& log, const std::string& line) {
  auto at = std::find(log.begin(), log.end(), line);
  // A missing line gives a list that matches no expected one and names the line, so the failed
  // comparison explains itself.
  if (at == log.end()) return {"(no \"" + line + "\")"};
  return std::vector<std::string>(at + 1, log.end());
}

TEST(RunUploadTest, CtrlCWhileAPieceIsSentPrintsTheLineEndAndTheAbortOnly) {
  // A service that reads nothing, and one that reads slowly: either way the watcher's cancel
  // meets a send under way.
  for (const json& steps : {json::array({{{"hang", true}}}), json::array({{{"pace", 5}}})}) {
    FakeFront front(json{{"calls", {{"Run", steps}}}}.dump());
    LoggedIn login(At(front, {.chunk_size = 65536, .max_source_size = 64 << 20}));
    Tree tree;
    // Sorts before main.py, so it is the first file sent. Its 32 MiB are 512 pieces of 64 KiB,
    // enough for the send to be still under way when the interrupt comes.
    tree.Add("main.py", "m").AddRandom("big.bin", 32 << 20);
    ProcessOptions options = Within(std::chrono::seconds(30));
    // The interrupt is tied to the line that announces the file and not to a delay, so it cannot
    // come before the sending starts.
    options.interrupt_on_output = "big.bin 32 MiB - start";
    ProcessResult r = login.Run({"run", "-e", tree.Path("main.py")}, options);
    ASSERT_FALSE(r.timed_out) << steps;
    EXPECT_EQ(r.status, 1) << steps << r.err;
    EXPECT_EQ(r.out, "\n") << steps;
    // The abort must be the only message left: no "done" line for the file and no error from the
    // cancelled call.
    EXPECT_EQ(After(LogMessages(r.err), "big.bin 32 MiB - start"),
              std::vector<std::string>{"run aborted: Interrupted by user"})
        << steps << r.err;
  }
}

}  // namespace
}  // namespace vrex::testing
