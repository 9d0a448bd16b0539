// The downloads end to end: the four commands' requests, files on disk, the lines the user sees,
// every malformed stream, and names or links that would lead outside the destination.
#include <signal.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/fake_front.h"
#include "tests/support/fault_shim.h"
#include "tests/support/logged_in.h"
#include "tests/support/scenarios.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json Sos(uint64_t size, uint64_t number) {
  return {{"send", {{"sos", {{"totalsize", size}, {"totalnumber", number}}}}}};
}
// One content message exactly as given.
json Content(const std::string& name, uint64_t size, uint64_t position, const std::string& chunk) {
  json c = json::object();
  if (!name.empty()) c["filename"] = name;
  if (size > 0) c["filesize"] = size;
  if (position > 0) c["position"] = position;
  if (!chunk.empty()) c["chunk"] = Base64Encode(chunk);
  return {{"send", {{"content", c}}}};
}
// Service text, any bytes (also a character cut in two).
json Say(const std::string& bytes) {
  return {{"send", {{"response", {{"success", true}, {"msg", Base64Encode(bytes)}}}}}};
}

// A logged-in user in a scratch working directory, downloading into "out".
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Out()); }
  ProcessResult Download(const FakeFront& front, std::vector<std::string> extra = {},
                         const std::string& encoding = "UTF-8") {
    LoggedIn login(
        {.level = 0, .encoding = encoding, .address = front.address(), .ca_pem = front.ca_pem()});
    std::vector<std::string> args{"download", "a/b/c", "out"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessOptions options;
    options.cwd = work_.str();
    options.env_set = env_;
    return login.Run(args, options);
  }
  // Files are written without a name until whole where the file system can; `named` makes the
  // client take the way of the other file systems, a temporary name.
  static std::vector<std::string> Faults(bool named, std::vector<std::string> faults = {}) {
    if (named) faults.push_back("VREX_FAULT_NO_TMPFILE=1");
    return faults.empty() ? faults : WithFaults(faults);
  }
  fs::path Out(const std::string& relative = "") const { return work_.path() / "out" / relative; }
  // What the destination holds, names only (a file left behind under another name shows here).
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(Out())) {
      names.push_back(fs::relative(e.path(), Out()).string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir work_;
  std::vector<std::string> env_;  // added to the client's environment
};

// Each case, first as written without a name, then under a temporary one.
template <typename Case, size_t N>
std::vector<std::pair<Case, bool>> Combinations(const Case (&cases)[N]) {
  std::vector<std::pair<Case, bool>> all;
  for (bool named : {false, true}) {
    for (const Case& c : cases) all.emplace_back(c, named);
  }
  return all;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(DownloadTest, TheFourCommandsSendTheirArgumentsAndDownloadIntoTheLastOne) {
  // A file in a directory of its own: the missing destination is made for it.
  FakeFront front(Downloading({File("sub/f.txt", "x")}));
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  const struct {
    std::vector<std::string> args;
    json arguments;
  } cases[] = {
      {{"download", "a/b/c", "d1"}, {"a/b/c"}},
      {{"pull", "-f", "a/b/c", "d2"}, {"a/b/c"}},
      {{"model", "pull", "a/b/c", "ck1", "ck2", "d3"}, {"a/b/c", "ck1", "ck2"}},
      {{"dataset", "pull", "ds", "d4"}, {"ds"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    ProcessOptions options;
    options.cwd = work_.str();
    ProcessResult r = login.Run(c.args, options);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<json> messages = front.Messages("DownloadFiles");
    ASSERT_EQ(messages.size(), static_cast<size_t>(++n));
    const json& request = messages.back();
    EXPECT_EQ(request["arguments"], c.arguments);
    EXPECT_EQ(request["command"], c.args[0] == "download" || c.args[0] == "pull"
                                      ? c.args[0]
                                      : c.args[0] + " " + c.args[1]);
    EXPECT_EQ(request["token"], TokenForLevel(0));
    EXPECT_EQ(request["full_command_line"], json(c.args));
    EXPECT_EQ(ReadFile(work_.path() / c.args.back() / "sub" / "f.txt"), "x");
  }
  // The force switch is the client's own: no flag travels.
  EXPECT_FALSE(front.Messages("DownloadFiles")[1].contains("flags"));

  ProcessResult r = login.Run({"download", "abc", "out"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, FatalLine("invalid argument: abc"))) << r.err;
  EXPECT_EQ(front.Messages("DownloadFiles").size(), 4u);
}

TEST_F(DownloadTest, FilesLandBelowTheDestinationWithTheirLinesAndTheServiceText) {
  // "a/b/c.txt" in pieces of 4, 4 and 2 bytes with service text between them (a Hangul
  // syllable cut in two), then an empty file and a file in the same directory.
  FakeFront front(Downloading({Say("hello\n"), Sos(13, 3), Content("a/b/c.txt", 10, 0, "0123"),
                               Say("x\xea\xb0"), Content("", 0, 4, "4567"), Say("\x80y\n"),
                               Content("", 0, 8, "89"), Content("a/b/empty", 0, 0, ""),
                               File("a/b/d.txt", "abc")}));
  for (const std::string encoding : {"UTF-8", "CP949"}) {
    SCOPED_TRACE(encoding);
    fs::remove_all(Out());
    ProcessResult r = Download(front, {}, encoding);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Out("a/b/c.txt")), "0123456789");
    EXPECT_EQ(ReadFile(Out("a/b/d.txt")), "abc");
    EXPECT_TRUE(fs::is_regular_file(Out("a/b/empty")));
    EXPECT_EQ(fs::file_size(Out("a/b/empty")), 0u);
    EXPECT_EQ(fs::status(Out("a/b/c.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(r.out, encoding == "UTF-8" ? "hello\nx\xea\xb0\x80y\n" : "hello\nx\xb0\xa1y\n");

    std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_TRUE(Has(lines[0], "msg=\"receiving - 3 files 13 B - start\"")) << lines[0];
    EXPECT_TRUE(Has(lines[1], "msg=\"out/a/b/c.txt 10 B - start\"")) << lines[1];
    EXPECT_TRUE(Has(lines[2], "msg=\"out/a/b/c.txt 10 B - done (1/3 33.33%) (10 B/13 B 76.92%)\""))
        << lines[2];
    EXPECT_TRUE(Has(lines[3], "msg=\"receiving - 3 files 13 B ")) << lines[3];
    EXPECT_TRUE(Has(lines[3], " - done\"")) << lines[3];
  }
}

TEST_F(DownloadTest, ExistingFilesStopTheDownloadUnlessForced) {
  FakeFront front(Downloading({Sos(3, 1), File("f.txt", "new")}));
  fs::create_directories(Out());
  WriteFile(Out("f.txt"), "old content");
  ProcessResult r = Download(front);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, FatalLine("open out/f.txt: file exists"))) << r.err;
  EXPECT_EQ(ReadFile(Out("f.txt")), "old content");

  r = Download(front, {"--force"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Out("f.txt")), "new");
}

TEST_F(DownloadTest, OneFileIsOneFileAndAStreamWithoutTotalsStillEndsWithTheSummary) {
  {
    FakeFront front(Downloading({Sos(3, 1), File("f.txt", "abc")}));
    ProcessResult r = Download(front);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "msg=\"receiving - 1 file 3 B - start\"")) << r.err;
    const std::vector<std::string> err_lines = Lines(r.err);
    ASSERT_FALSE(err_lines.empty()) << r.err;
    EXPECT_TRUE(Has(err_lines.back(), "msg=\"receiving - 1 file 3 B ")) << r.err;
  }
  {
    fs::remove_all(Out());
    fs::create_directories(Out());
    FakeFront front(Downloading({File("f.txt", "abc"), File("g.txt", "de")}));
    ProcessResult r = Download(front);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(Has(r.err, "msg=\"receiving - 0")) << r.err;  // no totals line
    EXPECT_TRUE(Has(r.err, "out/f.txt 3 B - done (1/0 100.00%) (3 B/0 B 100.00%)")) << r.err;
    const std::vector<std::string> err_lines = Lines(r.err);
    ASSERT_FALSE(err_lines.empty()) << r.err;
    EXPECT_TRUE(Has(err_lines.back(), "msg=\"receiving - 2 files 5 B ")) << r.err;
  }
}

TEST_F(DownloadTest, MalformedStreamsStopWithTheirMessage) {
  const std::string kSequence = "invalid stream message sequence";
  const struct {
    std::string name;
    std::vector<json> steps;
    std::string fatal;
  } cases[] = {
      {"header while a file lacks bytes",
       {Content("f", 10, 0, "0123"), Content("g", 1, 0, "x")},
       kSequence},
      {"continuation without a file", {Content("", 0, 4, "4567")}, kSequence},
      {"a name with a position", {Content("f", 10, 4, "0123")}, kSequence},
      {"a continuation with a size",
       {Content("f", 10, 0, "0123"), Content("", 10, 4, "4567")},
       kSequence},
      {"a second set of totals", {Sos(1, 1), Sos(1, 1)}, kSequence},
      {"empty message", {json{{"send", json::object()}}}, "invalid empty message"},
      {"a chunk in an empty file's header", {Content("f", 0, 0, "x")}, "invalid chunk size"},
      {"no chunk in a header", {Content("f", 10, 0, "")}, "invalid chunk size"},
      {"an empty continuation",
       {Content("f", 10, 0, "0123"), Content("", 0, 4, "")},
       "invalid chunk size"},
      {"a header longer than its file", {Content("f", 3, 0, "0123")}, "file size overflow"},
      {"an eleventh byte",
       {Content("f", 10, 0, "0123"), Content("", 0, 4, "4567"), Content("", 0, 8, "89X")},
       "file size overflow"},
      {"a gap", {Content("f", 10, 0, "0123"), Content("", 0, 6, "67")}, "invalid write position"},
      // Bytes that add up to the size but go back over what was written.
      {"a rewind",
       {Content("f", 10, 0, "0123"), Content("", 0, 2, "456789")},
       "invalid write position"},
      {"the stream ends inside a file",
       {Sos(10, 1), Content("f", 10, 0, "0123")},
       "out/f: incomplete file: received 4 of 10 bytes"},
      {"the service fails",
       {Content("f", 10, 0, "0123"), json{{"fail", "no such session"}}},
       "no such session"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Out());
    fs::create_directories(Out());
    FakeFront front(Downloading(c.steps));
    ProcessResult r = Download(front);
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> err_lines = Lines(r.err);
    ASSERT_FALSE(err_lines.empty()) << r.err;
    EXPECT_TRUE(Has(err_lines.back(), FatalLine(c.fatal)) || Has(r.err, FatalLine(c.fatal) + "\n"))
        << r.err;
  }
}

// A good file under the name is never emptied or half-written: however the download ends before
// the new file is whole, the old one stays as it was and nothing else is left beside it.
TEST_F(DownloadTest, AForcedDownloadThatFailsInsideAFileLeavesTheOldFileWhole) {
  // The stream breaks after the file's first piece (a status, so that it comes after the piece).
  const json reset = {{"status", {{"code", "Unavailable"}, {"message", "connection reset"}}}};
  const std::vector<json> broken = {Sos(10, 1), Content("f.txt", 10, 0, "0123"), reset};
  const std::vector<json> hanging = {Sos(10, 1), Content("f.txt", 10, 0, "0123"), Say("half\n"),
                                     json{{"hang", true}}};
  const std::vector<json> whole = {Sos(10, 1), Content("f.txt", 10, 0, "0123"),
                                   Content("", 0, 4, "456789")};
  const struct {
    std::string name;
    std::vector<json> steps;
    std::string interrupt_on_output;
    bool disk_full;
    std::string line;  // the last line
  } cases[] = {
      {"the stream breaks", broken, "", false,
       FatalLine("file download failed: rpc error: code = Unavailable desc = connection reset")},
      {"Ctrl-C", hanging, "half\n", false,
       "level=info msg=\"download aborted: Interrupted by user\""},
      {"the disk is full", whole, "", true, FatalLine("write out/f.txt: no space left on device")},
  };
  for (const auto& [c, named] : Combinations(cases)) {
    SCOPED_TRACE(c.name + (named ? ", named" : ", unnamed"));
    fs::remove_all(Out());
    fs::create_directories(Out());
    WriteFile(Out("f.txt"), "good old content");
    FakeFront front(Downloading(c.steps));
    LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
    ProcessOptions options;
    options.cwd = work_.str();
    options.interrupt_on_output = c.interrupt_on_output;
    options.env_set = Faults(
        named, c.disk_full
                   ? std::vector<std::string>{"VREX_FAULT_FULL=" + fs::canonical(Out()).string()}
                   : std::vector<std::string>{});
    ProcessResult r = login.Run({"download", "a/b/c", "out", "--force"}, options);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(r.timed_out);
    const std::vector<std::string> err_lines = Lines(r.err);
    ASSERT_FALSE(err_lines.empty()) << r.err;
    EXPECT_TRUE(Has(err_lines.back(), c.line)) << r.err;
    EXPECT_EQ(ReadFile(Out("f.txt")), "good old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
  }
}

TEST_F(DownloadTest, ASignalThatEndsTheDownloadLeavesNoPartialFile) {
  // Stopped (SIGTERM) or its terminal closed (SIGHUP) inside a file: the process ends as the
  // signal ends it, after the file being written went, also where it had a name of its own.
  const std::vector<json> hanging = {Sos(10, 1), Content("f.txt", 10, 0, "0123"), Say("half\n"),
                                     json{{"hang", true}}};
  for (int signal : {SIGTERM, SIGHUP}) {
    for (bool named : {false, true}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + (named ? ", named" : ", unnamed"));
      fs::remove_all(Out());
      fs::create_directories(Out());
      WriteFile(Out("f.txt"), "good old content");
      FakeFront front(Downloading(hanging));
      LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
      ProcessOptions options;
      options.cwd = work_.str();
      options.interrupt_on_output = "half\n";
      options.interrupt_signal = signal;
      options.env_set = Faults(named);
      ProcessResult r = login.Run({"download", "a/b/c", "out", "--force"}, options);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 128 + signal) << r.err;
      EXPECT_EQ(ReadFile(Out("f.txt")), "good old content");
      EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
    }
  }
}

TEST_F(DownloadTest, AFailedDownloadLeavesNoPartialFileToBlockTheNextTry) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    fs::remove_all(Out());
    fs::create_directories(Out());
    env_ = Faults(named);
    {
      FakeFront front(Downloading({Sos(10, 1), Content("d/f.txt", 10, 0, "0123"),
                                   json{{"status", {{"code", "Unavailable"}}}}}));
      ProcessResult r = Download(front);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_EQ(Names(), std::vector<std::string>{"d"});
    }
    FakeFront front(Downloading({Sos(10, 1), File("d/f.txt", "0123456789", 4)}));
    ProcessResult r = Download(front);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Out("d/f.txt")), "0123456789");
    EXPECT_EQ(Names(), (std::vector<std::string>{"d", "d/f.txt"}));
  }
}

// Many small files, and one of them can't take its name: the download stops with that file's
// error, every file before it is whole, and none after it has a name, though the thread that
// makes the files was ahead of the one that names them.
TEST_F(DownloadTest, ASmallFileThatCannotTakeItsNameStopsTheFilesAfterIt) {
  constexpr size_t kFiles = 300;
  constexpr size_t kRefused = 150;
  std::vector<json> steps{Sos(kFiles * 10, kFiles)};
  std::vector<std::string> kept{"d"};
  for (size_t n = 0; n < kFiles; ++n) {
    steps.push_back(Content("d/f" + std::to_string(n), 10, 0, "0123456789"));
    if (n < kRefused) kept.push_back("d/f" + std::to_string(n));
  }
  std::sort(kept.begin(), kept.end());
  const std::string refused = "f" + std::to_string(kRefused);
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    fs::remove_all(Out());
    fs::create_directories(Out());
    env_ = Faults(named, {(named ? "VREX_FAULT_RENAME=" : "VREX_FAULT_LINK=") + refused});
    FakeFront front(Downloading(steps));
    ProcessResult r = Download(front);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "level=fatal msg=\"rename out/d/" + refused + ": ")) << r.err;
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(ReadFile(Out("d/f" + std::to_string(kRefused - 1))), "0123456789");
  }
}

// Small files are written by other threads while the stream goes on; what is not file content
// is handled only once every file before it is written and named. Service text and the totals
// come before a large file, which the main task writes and which is held just before it takes
// its name (a temporary name, so that the shim can hold it): by then every small file is there.
// A failure or a broken stream ends the download with every small file before it there.
TEST_F(DownloadTest, WhatIsNotFileContentIsHandledOnceTheFilesBeforeItAreOnDisk) {
  constexpr size_t kSmall = 1000;
  const std::string big(100 * 1024, 'b');
  std::vector<json> files{File("d/first", "1")};  // the main task's, then the threads' own
  std::vector<std::string> before{"d/first"};
  for (size_t n = 0; n < kSmall; ++n) {
    files.push_back(File("d/f" + std::to_string(n), "0123456789"));
    before.push_back("d/f" + std::to_string(n));
  }
  const json reset = {{"status", {{"code", "Unavailable"}, {"message", "connection reset"}}}};
  const struct {
    std::string name;
    json then;
    std::string out;
    std::string line;  // the last line when the download fails
  } cases[] = {
      {"service text", Say("text\n"), "text\n", ""},
      {"the totals", Sos(1 + kSmall * 10 + big.size(), kSmall + 2), "", ""},
      {"the service fails", json{{"fail", "session ended"}}, "", FatalLine("session ended")},
      {"the stream breaks", reset, "",
       FatalLine("file download failed: rpc error: code = Unavailable desc = connection reset")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Out());
    fs::create_directories(Out());
    const bool fails = !c.line.empty();
    std::vector<json> steps = files;
    steps.push_back(c.then);
    if (!fails) steps.push_back(File("d/late", big));
    TempDir gates;
    const fs::path gate = gates.path() / "go";
    env_ = Faults(true, {"VREX_FAULT_HOLD_RENAME=late", "VREX_FAULT_HOLD_GATE=" + gate.string()});
    FakeFront front(Downloading(steps));
    ProcessResult r;
    std::atomic<bool> ended{false};
    std::thread download([&] {
      r = Download(front);
      ended = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && !fs::exists(gates.path() / "go.waiting") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The large file after the text or the totals is held; a failure ends the download.
    EXPECT_EQ(fs::exists(gates.path() / "go.waiting"), !fails);
    std::vector<std::string> missing;
    for (const std::string& name : before) {
      if (!fs::exists(Out(name))) missing.push_back(name);
    }
    WriteFile(gate, "");
    download.join();
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first " << missing.front();
    EXPECT_EQ(r.out, c.out);
    const std::vector<std::string> err_lines = Lines(r.err);
    ASSERT_FALSE(err_lines.empty()) << r.err;
    if (fails) {
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_TRUE(Has(err_lines.back(), c.line)) << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(Has(err_lines.back(), " - done\"")) << r.err;
      EXPECT_EQ(ReadFile(Out("d/late")), big);
    }
    EXPECT_EQ(ReadFile(Out("d/f" + std::to_string(kSmall - 1))), "0123456789");
  }
}

// A name that is a second link to a file elsewhere: forcing replaces the name here, never the
// file's content seen under its other name.
TEST_F(DownloadTest, AForcedDownloadReplacesAHardLinkedNameNotItsOtherFile) {
  const fs::path outside = work_.path() / "outside.txt";
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    fs::remove_all(Out());
    fs::create_directories(Out());
    fs::remove(outside);
    WriteFile(outside, "keep");
    fs::create_hard_link(outside, Out("f.txt"));
    env_ = Faults(named);
    FakeFront front(Downloading({Sos(3, 1), File("f.txt", "new")}));
    ProcessResult r = Download(front, {"--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(Out("f.txt")), "new");
    EXPECT_EQ(ReadFile(outside), "keep");
    EXPECT_EQ(fs::hard_link_count(outside), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{"f.txt"});
  }
}

// An access control list in the system's stored form: the owner rw-, the user 4242 r--, the
// owning group r--, the mask r--, others nothing (the permissions 0640 say the same).
std::string AccessControlList() {
  std::string acl;
  const auto put = [&acl](uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) acl.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
  };
  put(2, 4);  // the version
  const struct {
    uint16_t tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, ~0u}, {0x02, 4, 4242}, {0x04, 4, ~0u}, {0x10, 4, ~0u}, {0x20, 0, ~0u}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return acl;
}

std::string Attribute(const fs::path& path, const char* name) {
  char value[256];
  ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(" + std::string(std::strerror(errno)) + ")" : std::string(value, n);
}

// A file replaced with force keeps what guarded it, whichever way the new one is written: by the
// main task (the first file, a large one) or by the pool's threads (later small ones), without a
// name until whole or under a temporary one. A file that was not there gets 0644.
TEST_F(DownloadTest, AForcedDownloadKeepsTheReplacedFilesPermissionsOwnerAndAttributes) {
  const bool root = ::geteuid() == 0;
  const std::string acl = AccessControlList();
  const std::string big(100 * 1024, 'b');
  const struct {
    std::string name;
    fs::perms mode;
    bool attributes;  // an access control list and an attribute of the user's
  } files[] = {
      {"first", fs::perms(0600), false},      {"small-0600", fs::perms(0600), false},
      {"small-0640", fs::perms(0640), true},  {"small-0755", fs::perms(0755), false},
      {"large-0600", fs::perms(0600), false}, {"large-0640", fs::perms(0640), true},
  };
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    fs::remove_all(Out());
    fs::create_directories(Out());
    std::vector<json> steps;
    uint64_t total = 3;  // "fresh"
    for (const auto& f : files) {
      WriteFile(Out(f.name), "old");
      fs::permissions(Out(f.name), f.mode);
      if (f.attributes) {
        ASSERT_EQ(
            ::setxattr(Out(f.name).c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
            0)
            << std::strerror(errno);
        ASSERT_EQ(::setxattr(Out(f.name).c_str(), "user.origin", "kept", 4, 0), 0)
            << std::strerror(errno);
      }
      // Root may give a file away: the new one is given to the same owner and group.
      if (root) {
        ASSERT_EQ(::chown(Out(f.name).c_str(), 4242, 4343), 0) << std::strerror(errno);
      }
      steps.push_back(File(f.name, f.name.rfind("large", 0) == 0 ? big : "new"));
      total += f.name.rfind("large", 0) == 0 ? big.size() : 3;
    }
    steps.push_back(File("fresh", "new"));
    steps.insert(steps.begin(), Sos(total, std::size(files) + 1));
    env_ = Faults(named);
    FakeFront front(Downloading(steps));
    ProcessResult r = Download(front, {"--force"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& f : files) {
      SCOPED_TRACE(f.name);
      EXPECT_NE(ReadFile(Out(f.name)), "old");
      struct stat st {};
      ASSERT_EQ(::stat(Out(f.name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(f.mode));
      if (root) {
        EXPECT_EQ(st.st_uid, 4242u);
        EXPECT_EQ(st.st_gid, 4343u);
      }
      if (f.attributes) {
        EXPECT_EQ(Attribute(Out(f.name), "system.posix_acl_access"), acl);
        EXPECT_EQ(Attribute(Out(f.name), "user.origin"), "kept");
      }
    }
    EXPECT_EQ(fs::status(Out("fresh")).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_EQ(Names().size(), std::size(files) + 1);
  }
}

// A file the user could not write into is not replaced because its folder is writable: the
// download stops as writing it in place would have, and the file stays as it was.
TEST_F(DownloadTest, AForcedDownloadRefusesAFileTheUserCouldNotWrite) {
  const struct {
    std::string name;
    std::vector<json> steps;
  } cases[] = {
      {"the first file", {Sos(3, 1), File("ro.txt", "new")}},
      {"a later small file", {Sos(4, 2), File("first", "1"), File("ro.txt", "new")}},
  };
  for (const auto& [c, named] : Combinations(cases)) {
    SCOPED_TRACE(c.name + (named ? ", named" : ", unnamed"));
    fs::remove_all(Out());
    fs::create_directories(Out());
    WriteFile(Out("ro.txt"), "read only");
    fs::permissions(Out("ro.txt"), fs::perms(0444));
    // Root writes every file: there the shim says what anybody else is told.
    env_ = Faults(named, ::geteuid() == 0
                             ? std::vector<std::string>{"VREX_FAULT_OPEN=" +
                                                        (fs::canonical(Out()) / "ro.txt").string()}
                             : std::vector<std::string>{});
    FakeFront front(Downloading(c.steps));
    ProcessResult r = Download(front, {"--force"});
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> err_lines = Lines(r.err);
    ASSERT_FALSE(err_lines.empty()) << r.err;
    EXPECT_TRUE(Has(err_lines.back(), FatalLine("open out/ro.txt: permission denied"))) << r.err;
    EXPECT_EQ(ReadFile(Out("ro.txt")), "read only");
    EXPECT_EQ(fs::status(Out("ro.txt")).permissions() & fs::perms::all, fs::perms(0444));
    for (const std::string& name : Names()) EXPECT_TRUE(name == "ro.txt" || name == "first");
  }
}

// In a folder that ignores case (the shim makes one), "Model.bin" and "model.bin" are one file:
// the second is refused as a name received twice, and the first stays as it was written.
TEST_F(DownloadTest, NamesThatMeetInAFolderThatIgnoresCaseAreRefused) {
  const std::string big(100 * 1024, 's');
  const struct {
    std::string name;
    bool folderThere;  // else the download makes it
    std::string second;
  } cases[] = {
      {"a small second file (the pool's threads), a folder made", false, "second"},
      {"a large second file (the main task), a folder there", true, big},
  };
  for (const auto& [c, named] : Combinations(cases)) {
    SCOPED_TRACE(c.name + (named ? ", named" : ", unnamed"));
    fs::remove_all(Out());
    fs::create_directories(Out());
    if (c.folderThere) fs::create_directories(Out("run1"));
    env_ = Faults(named, {"VREX_FAULT_CASEFOLD=" + (fs::canonical(Out()) / "run1").string()});
    FakeFront front(Downloading({Sos(5 + c.second.size(), 2), File("run1/Model.bin", "first"),
                                 File("run1/model.bin", c.second)}));
    ProcessResult r = Download(front, {"--force"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, FatalLine("run1/model.bin: file name received twice in one download")))
        << r.err;
    EXPECT_EQ(Names(), (std::vector<std::string>{"run1", "run1/model.bin"}));
    EXPECT_EQ(ReadFile(Out("run1/model.bin")), "first");
  }
}

TEST_F(DownloadTest, AStreamThatDeliversLessThanItAnnouncedFailsAfterTheSummary) {
  const struct {
    std::string name;
    std::vector<json> steps;
    std::string fatal;
  } cases[] = {
      {"fewer files",
       {Sos(30, 3), File("a", "0123456789")},
       "incomplete download: received 1 of 3 files (10 B of 30 B)"},
      {"fewer bytes",
       {Sos(30, 2), File("a", "0123456789"), File("b", "01234")},
       "incomplete download: received 2 of 2 files (15 B of 30 B)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Out());
    fs::create_directories(Out());
    FakeFront front(Downloading(c.steps));
    ProcessResult r = Download(front);
    EXPECT_EQ(r.status, 1) << r.err;
    std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    EXPECT_TRUE(Has(lines[lines.size() - 2], " - done\"")) << r.err;
    EXPECT_TRUE(Has(lines.back(), FatalLine(c.fatal))) << r.err;
  }
}

TEST_F(DownloadTest, ANameReceivedTwiceIsRefusedAndTheFirstFileKept) {
  for (const std::string second : {"d/f.txt", "d/x/../f.txt"}) {
    SCOPED_TRACE(second);
    fs::remove_all(Out());
    fs::create_directories(Out());
    FakeFront front(Downloading({Sos(6, 2), File("d/f.txt", "first"), File(second, "second")}));
    ProcessResult r = Download(front, {"--force"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, FatalLine(second + ": file name received twice in one download")))
        << r.err;
    EXPECT_EQ(ReadFile(Out("d/f.txt")), "first");
  }
}

TEST_F(DownloadTest, AConnectionDroppedInsideAFileIsAFailure) {
  FakeFront front(Downloading({Sos(10, 1), Content("f", 10, 0, "0123"), json{{"drop", true}}}));
  ProcessResult r = Download(front);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "level=fatal msg=\"file download failed: rpc error: code = Unavailable"))
      << r.err;
}

TEST_F(DownloadTest, NamesAndLinksLeadingOutsideTheDestinationAreRefused) {
  // Outside the destination but inside the scratch directory, where a slip would land.
  const fs::path outside = work_.path() / "outside";
  fs::create_directories(outside);
  const struct {
    std::string name;
    std::string fatal;
  } cases[] = {
      {"../escape.txt", "../escape.txt: file name leads outside the destination directory"},
      {"a/../../escape.txt",
       "a/../../escape.txt: file name leads outside the destination directory"},
      {(outside / "abs.txt").string(),
       (outside / "abs.txt").string() + ": file name leads outside the destination directory"},
      // A directory link planted in the destination, alone or on the way.
      {"dirlink/x.txt", "mkdir out/dirlink: is a symbolic link, not followed"},
      {"sub/dirlink2/x.txt", "mkdir out/sub/dirlink2: is a symbolic link, not followed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Out());
    fs::create_directories(Out("sub"));
    fs::create_directory_symlink(outside, Out("dirlink"));
    fs::create_directory_symlink(outside, Out("sub/dirlink2"));
    FakeFront front(Downloading({Sos(5, 1), File(c.name, "owned")}));
    ProcessResult r = Download(front, {"--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, FatalLine(c.fatal))) << r.err;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::exists(work_.path() / "escape.txt"));
  }

  // A file link planted under the name: with force it is not written through; without, the
  // name is taken.
  WriteFile(outside / "target.txt", "keep");
  fs::remove_all(Out());
  fs::create_directories(Out());
  fs::create_symlink(outside / "target.txt", Out("f.txt"));
  FakeFront front(Downloading({Sos(5, 1), File("f.txt", "owned")}));
  ProcessResult r = Download(front, {"--force"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, FatalLine("open out/f.txt: is a symbolic link, not followed"))) << r.err;
  r = Download(front);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, FatalLine("open out/f.txt: file exists"))) << r.err;
  EXPECT_EQ(ReadFile(outside / "target.txt"), "keep");
}

TEST_F(DownloadTest, AWriteFailureEndsWithTheSystemText) {
  // A file size limit of 512 bytes (SIGXFSZ ignored) makes the write fail like a full disk.
  FakeFront front(Downloading({Sos(4096, 1), File("big", std::string(4096, 'b'))}));
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  ProcessOptions options;
  options.cwd = work_.str();
  ProcessResult r = login.RunInShell("trap '' XFSZ; ulimit -f 1; exec \"$@\"",
                                     {"download", "a/b/c", "out"}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, FatalLine("write out/big: file too large"))) << r.err;
}

TEST_F(DownloadTest, CtrlCInsideAFileEndsTheDownload) {
  FakeFront front(Downloading({Sos(10, 1), Content("f", 10, 0, "0123"), json{{"hang", true}}}));
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  ProcessOptions options;
  options.cwd = work_.str();
  // Pressed once the file was opened (its first piece came with it); the rest never comes.
  options.interrupt_on_output = "out/f 10 B - start";
  ProcessResult r = login.Run({"pull", "a/b/c", "out"}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, "level=info msg=\"pull aborted: Interrupted by user\"")) << r.err;
}

TEST_F(DownloadTest, AMissingDestinationIsMadeOnlyForFilesInDirectories) {
  fs::remove_all(Out());
  {
    FakeFront front(Downloading({Sos(1, 1), File("f", "x")}));
    ProcessResult r = Download(front);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, FatalLine("open out: no such file or directory"))) << r.err;
  }
  FakeFront front(Downloading({Sos(1, 1), File("d/f", "x")}));
  ProcessResult r = Download(front);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(Out("d/f")), "x");
}

TEST_F(DownloadTest, ProgressLinesForASlowDownloadOnlyAndTheSummaryLast) {
  std::vector<json> slow = {Sos(30, 3), File("f1", std::string(10, 'a'))};
  for (const std::string name : {"f2", "f3"}) {
    slow.push_back(json{{"sleep", 1600}});
    slow.push_back(File(name, std::string(10, 'a')));
  }
  FakeFront front(Downloading(slow));
  ProcessResult r = Download(front);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines = Lines(r.err);
  ASSERT_GE(lines.size(), 6u) << r.err;
  EXPECT_TRUE(Has(r.err, "msg=\"receiving - (1/3 33.33%) (10 B/30 B 33.33%) ETA: ")) << r.err;
  // Ten bytes in the first second: the rest at that rate is known.
  EXPECT_TRUE(Has(r.err, "ETA: 2s\"") || Has(r.err, "ETA: 1s\"")) << r.err;
  EXPECT_TRUE(Has(lines.back(), "msg=\"receiving - 3 files 30 B ")) << r.err;

  FakeFront fast(Downloading({Sos(30, 3), File("f1", std::string(10, 'a')),
                              File("f2", std::string(10, 'a')), File("f3", std::string(10, 'a'))}));
  fs::remove_all(Out());
  fs::create_directories(Out());
  r = Download(fast);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Has(r.err, "ETA:")) << r.err;
  EXPECT_EQ(Lines(r.err).size(), 4u) << r.err;
}

}  // namespace
}  // namespace vrex::testing
