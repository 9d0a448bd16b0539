// The self-update as a user sees it. A copy of the built client in a temporary directory (the
// copy is what gets replaced) is told by the fake service that it is outdated, downloads a new
// executable with GetClient, puts it in its own place and runs the same command line with it.
// The new executable is a stub that prints its arguments and ends with a chosen status.
#include <signal.h>
#include <sys/stat.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client/updater/test_gzip.h"
#include "tests/support/child.h"
#include "tests/support/fake_front.h"
#include "tests/support/fault_shim.h"
#include "tests/support/logged_in.h"
#include "tests/support/process.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using updater::testing::Gzip;

// For a service that serves many client runs (a sanitizer build on a busy machine is slow).
const FakeFrontOptions kManyRuns{.time_limit = std::chrono::seconds(300)};

const std::string kUpdatedLine = "level=info msg=\"VREX client was updated. Restarting...\"";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A whole file at once (the client is tens of megabytes).
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(fs::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

const std::string& StubBytes() {
  static const std::string bytes = Contents(BuildFile("vrex-update-stub"));
  return bytes;
}

// Files the fake service hands out ("file" steps read them by path).
class Payloads {
 public:
  static std::string Write(const std::string& name, const std::string& bytes) {
    static TempDir dir;
    const fs::path path = dir.path() / name;
    WriteFile(path, bytes);
    return path.string();
  }
};

json FileStep(const std::string& path) {
  return {{"file", {{"path", path}, {"chunk", 65536}}}};
}

json Piece(uint64_t position, uint64_t filesize, size_t length) {
  json content = json::object();
  if (position != 0) content["position"] = position;
  if (filesize != 0) content["filesize"] = filesize;
  content["chunk"] = Base64Encode(std::string(length, 'x'));
  return {{"send", {{"content", content}}}};
}

// Every flow is told to update; GetClient answers with `get_client` (steps, or steps by call).
std::string Scenario(const json& get_client) {
  json scenario = json::object();
  scenario["calls"]["Login"] = json::array({{{"update", ""}}});
  scenario["calls"]["Internal"]["whoami"] = json::array({{{"update", "please update"}}});
  scenario["calls"]["ExecuteInteractive"]["ps"] = json::array({{{"update", ""}}});
  scenario["calls"]["GetClient"] = get_client;
  return scenario.dump();
}

// A copy of the client in a directory of its own, logged in to `front` at level 0.
class Installed {
 public:
  explicit Installed(const FakeFront& front) : front_(front) {
    fs::copy_file(VrexBinary(), client());
    fs::permissions(client(), static_cast<fs::perms>(0755));
    WriteFile(auth_.path() / ".vrex_auth",
              LoginRecord({.address = front.address(), .ca_pem = front.ca_pem()}));
  }

  fs::path client() const { return dir_.path() / "vrex"; }
  std::string Bytes() const { return Contents(client()); }
  fs::perms Mode() const { return fs::status(client()).permissions() & fs::perms::mask; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.insert(e.path().filename());
    return names;
  }
  void Put(const std::string& name, const std::string& bytes) const {
    WriteFile(dir_.path() / name, bytes);
  }

  // The command lines of the three flows that hand over to the self-update.
  std::vector<std::string> Args(const std::string& flow) const {
    if (flow == "login") {
      return {"login", "-c", front_.ca_path().string(), "-u", "alice",
              "-p",    "pw", front_.address()};
    }
    return {flow};
  }

  // `env` adds to the environment, or replaces in it (TMPDIR too).
  ProcessResult Run(const std::vector<std::string>& args, int stub_status = 0,
                    const std::vector<std::string>& env = {}) const {
    return RunWith(args, {}, stub_status, env);
  }
  // The same with `options` (their environment is replaced).
  ProcessResult RunWith(const std::vector<std::string>& args, ProcessOptions options,
                        int stub_status = 0, const std::vector<std::string>& env = {}) const {
    std::vector<std::string> argv{client().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    options.env_set = {"VREX_AUTH_DIR=" + auth_.str(), "TMPDIR=" + locks_.str(),
                       "VREX_TEST_STUB_STATUS=" + std::to_string(stub_status)};
    options.env_set.insert(options.env_set.end(), env.begin(), env.end());
    options.env_unset = {"VREX_UPDATE_DEPTH"};
    options.timeout = std::chrono::seconds(60);
    return RunProcess(argv, options);
  }

  fs::path LockDir() const { return locks_.path(); }

  // Lock files left in the temporary directory.
  size_t Locks() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(locks_.path()), {}));
  }

 private:
  const FakeFront& front_;
  TempDir dir_;
  TempDir auth_;
  TempDir locks_;  // the executable lock lives here
};

std::string StubSaid(const std::vector<std::string>& args, const std::string& depth = "1") {
  std::string line = "update stub ran:";
  for (const auto& a : args) line += " [" + a + "]";
  return line + " depth=" + depth + "\n";
}

TEST(SelfUpdateFlowTest, EveryFlowIsReplacedAndRunAgainWithItsStatus) {
  const std::string stub = Payloads::Write("stub.gz", Gzip(StubBytes()));
  // A success answer between the pieces changes nothing.
  FakeFront front(Scenario(json::array({{{"say", "checking"}}, FileStep(stub)})), kManyRuns);
  for (const std::string flow : {"login", "whoami", "ps"}) {
    for (int status : {0, 1, 3}) {
      SCOPED_TRACE(flow + " ending with " + std::to_string(status));
      Installed installed(front);
      installed.Put(".vrex.old", "left over from an earlier update");
      const std::vector<std::string> args = installed.Args(flow);

      ProcessResult r = installed.Run(args, status);
      EXPECT_EQ(r.status, status) << r.err;
      EXPECT_EQ(r.out, StubSaid(args));
      EXPECT_TRUE(Contains(r.err, kUpdatedLine)) << r.err;
      EXPECT_TRUE(installed.Bytes() == StubBytes());
      EXPECT_EQ(installed.Mode(), static_cast<fs::perms>(0755));
      EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
      EXPECT_EQ(installed.Locks(), 0u);
    }
  }
  std::vector<json> asked = front.Messages("GetClient");
  ASSERT_EQ(asked.size(), 9u);
  EXPECT_EQ(asked[0]["platform"], "linux amd64");
  const std::string revision = asked[0]["revision"];
  EXPECT_EQ(revision.size(), 40u);
  EXPECT_EQ(revision.find_first_not_of("0123456789abcdef"), std::string::npos) << revision;
}

// An executable lock naming a live process that started after the lock file was written (an
// interrupted update's lock, its id given anew) does not hold the update up: it is stale.
TEST(SelfUpdateFlowTest, ExecutableLockOfAProcessStartedLaterIsBroken) {
  const std::string stub = Payloads::Write("stub.gz", Gzip(StubBytes()));
  FakeFront front(Scenario(json::array({FileStep(stub)})));
  Installed installed(front);
  TempDir locks;
  ProcessResult digest = RunProcess(
      {"/bin/sh", "-c", "printf %s \"$0\" | sha1sum", fs::canonical(installed.client()).string()});
  ASSERT_EQ(digest.status, 0);
  const fs::path lock = locks.path() / (".vrex_lock." + digest.out.substr(0, 40));
  ChildProcess later({"/bin/sleep", "600"});
  WriteFile(lock, std::to_string(later.pid()) + "\n");
  fs::last_write_time(lock, fs::last_write_time(lock) - std::chrono::hours(1));

  ProcessResult r = installed.Run({"ps"}, 0, {"TMPDIR=" + locks.str()});
  EXPECT_FALSE(r.timed_out) << "the lock was waited for";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, StubSaid({"ps"}));
  EXPECT_TRUE(installed.Bytes() == StubBytes());
  EXPECT_FALSE(fs::exists(lock));
}

TEST(SelfUpdateFlowTest, BadDownloadsLeaveTheClientUntouched) {
  std::string bad_trailer = Gzip(StubBytes());
  bad_trailer[bad_trailer.size() - 8] ^= 1;
  const std::string update = "unable to update: ";
  const std::string not_ours = update + "the new client is not a linux amd64 executable: ";
  struct Case {
    std::string name;
    json steps;
    std::string fatal;
  };
  const std::vector<Case> cases = {
      {"more than announced", {Piece(0, 10, 4), Piece(4, 0, 7)}, "file size overflow"},
      {"gap", {Piece(0, 10, 4), Piece(5, 0, 3)}, "invalid write position"},
      {"size on a later piece",
       {Piece(0, 10, 4), Piece(4, 10, 6)},
       "invalid stream message sequence"},
      {"second first piece", {Piece(0, 10, 4), Piece(0, 0, 6)}, "invalid stream message sequence"},
      {"later piece first", {Piece(4, 0, 6)}, "invalid stream message sequence"},
      {"empty message", {{{"send", json::object()}}}, "invalid stream message sequence"},
      {"cut short", {Piece(0, 10, 4)}, "invalid file size"},
      {"first piece longer than announced", {Piece(0, 4, 10)}, "invalid file size"},
      {"empty download", json::array(), update + "gzip: unexpected end of data"},
      {"not gzip",
       {FileStep(Payloads::Write("text", "#!/bin/sh\necho new\n"))},
       update + "gzip: invalid header"},
      {"bad gzip trailer",
       {FileStep(Payloads::Write("bad-trailer.gz", bad_trailer))},
       update + "gzip: invalid checksum"},
      {"a script",
       {FileStep(Payloads::Write("script.gz", Gzip("#!/bin/sh\necho new\n")))},
       not_ours + "not an ELF file"},
      {"a truncated executable",
       {FileStep(Payloads::Write("cut.gz", Gzip(StubBytes().substr(0, StubBytes().size() / 2))))},
       not_ours + "truncated section headers"},
      // Position-independent like a client, but nothing to run.
      {"a shared library",
       {FileStep(Payloads::Write("libz.gz", Gzip(Contents("/lib/x86_64-linux-gnu/libz.so.1"))))},
       not_ours + "a shared library, not an executable"},
      {"status error",
       {{{"status", {{"code", 13}, {"message", "boom"}}}}},
       "unable to check: rpc error: code = Internal desc = boom"},
      {"refused", {{{"fail", "no client for this platform"}}}, "no client for this platform"},
  };
  // The n-th download gets the n-th case's answer.
  json by_call = json::object();
  for (size_t i = 0; i < cases.size(); ++i) by_call["#" + std::to_string(i + 1)] = cases[i].steps;
  FakeFront front(Scenario(by_call), kManyRuns);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installed installed(front);
    const std::string before = installed.Bytes();
    ProcessResult r = installed.Run({"whoami"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, FatalLine(c.fatal))) << r.err;
    EXPECT_FALSE(Contains(r.err, kUpdatedLine));
    EXPECT_TRUE(installed.Bytes() == before);
    EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
    EXPECT_EQ(installed.Locks(), 0u);
  }
}

// Whether `path` comes to exist within `timeout`.
bool Appears(const fs::path& path, std::chrono::seconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!fs::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(SelfUpdateFlowTest, TwoClientsUpdatingAtOnceBothRunTheNewOne) {
  // One executable lock: the second update waits for the first. The first is held before its new
  // file takes the client's name until the second client has called the service, so that both
  // surely started as the old client.
  const std::string stub = Payloads::Write("stub.gz", Gzip(StubBytes()));
  FakeFront front(Scenario(json::array({FileStep(stub)})));
  Installed installed(front);
  const std::string client = fs::canonical(installed.client()).string();
  TempDir gates, traces;
  const fs::path gate = gates.path() / "go";
  const fs::path trace = traces.path() / "second";
  ProcessResult first, second;
  std::thread holder([&] {
    first = installed.Run(
        {"whoami"}, 3,
        WithFaults({"VREX_FAULT_HOLD_RENAME=" + client, "VREX_FAULT_HOLD_GATE=" + gate.string()}));
  });
  const bool held = Appears(gates.path() / "go.waiting", std::chrono::seconds(60));
  std::thread other([&] {
    second = installed.Run(
        {"ps"}, 3, WithFaults({"VREX_FAULT_TRACE=" + trace.string(), "VREX_FAULT_TRACE_LINKS=1"}));
  });
  const bool asked = front.WaitFor(
      [](const json& r) {
        return r.value("event", "") == "message" && r.value("call", "") == "ExecuteInteractive";
      },
      std::chrono::seconds(60));
  // The second one has found the executable lock held: it waits there, with nothing written
  // beside the client yet.
  const bool refused = [&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(trace) || !Contains(ReadFile(trace), ": exists\n")) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }();
  size_t new_files_while_held = 0;
  for (const std::string& name : installed.Names()) {
    if (name.starts_with(".vrex.new-")) ++new_files_while_held;
  }
  WriteFile(gate, "");
  holder.join();
  other.join();
  ASSERT_TRUE(held) << first.err;
  ASSERT_TRUE(asked) << second.err;
  ASSERT_TRUE(refused) << "the second updater never met the held executable lock\n"
                       << (fs::exists(trace) ? ReadFile(trace) : "");
  EXPECT_EQ(new_files_while_held, 1u) << "only the holder's new file is there while it holds";
  // It went on only after the lock was given up: its one lock taken, then its rename.
  const std::vector<std::string> traced = Lines(ReadFile(trace));
  const std::string lock_prefix = "link " + installed.LockDir().string() + "/.vrex_lock.";
  std::vector<std::string> lock_steps;
  size_t renamed_at = traced.size();
  for (size_t i = 0; i < traced.size(); ++i) {
    if (traced[i].starts_with(lock_prefix)) {
      lock_steps.push_back(traced[i].ends_with(": exists") ? "held" : "taken");
    }
    if (traced[i].starts_with("rename ") && traced[i].ends_with(" " + client)) renamed_at = i;
  }
  ASSERT_FALSE(lock_steps.empty());
  EXPECT_EQ(lock_steps.front(), "held");
  EXPECT_EQ(lock_steps.back(), "taken");
  EXPECT_EQ(std::count(lock_steps.begin(), lock_steps.end(), "taken"), 1);
  EXPECT_LT(renamed_at, traced.size()) << ReadFile(trace);
  EXPECT_EQ(first.status, 3) << first.err;
  EXPECT_EQ(second.status, 3) << second.err;
  EXPECT_EQ(first.out, StubSaid({"whoami"}));
  EXPECT_EQ(second.out, StubSaid({"ps"}));
  EXPECT_TRUE(installed.Bytes() == StubBytes());
  EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
  EXPECT_EQ(installed.Locks(), 0u);
  EXPECT_EQ(front.Messages("GetClient").size(), 2u);
}

TEST(SelfUpdateFlowTest, ServiceThatAlwaysAsksForAnUpdateEndsTheChain) {
  // The service hands out the client itself, so every re-run asks again.
  const std::string client = Payloads::Write("vrex.gz", Gzip(Contents(VrexBinary())));
  FakeFront front(Scenario(json::array({FileStep(client)})));
  Installed installed(front);
  ProcessResult r = installed.Run({"whoami"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.err, kUpdatedLine), 2u) << r.err;
  EXPECT_EQ(Count(r.err, "level=fatal"), 1u) << r.err;
  EXPECT_TRUE(Contains(
      r.err,
      FatalLine("the service keeps asking for a client update: stopped after 2 updates in a row")))
      << r.err;
  EXPECT_EQ(front.Messages("GetClient").size(), 2u);
  EXPECT_EQ(front.Messages("Internal").size(), 3u);
  EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
}

TEST(SelfUpdateFlowTest, ANewClientThatDoesNotStartLeavesTheOldOne) {
  const std::string stub = StubBytes();
  // Its program interpreter does not exist: it can't be started at all.
  std::string no_interpreter = stub;
  const std::string interpreter = "/lib64/ld-linux-x86-64.so.2";
  const size_t at = no_interpreter.find(interpreter);
  ASSERT_NE(at, std::string::npos);
  no_interpreter[at + interpreter.size() - 1] = 'X';
  // Its entry point is the start of the file, which is not code: it dies at once.
  std::string crashing = stub;
  for (size_t i = 0; i < 8; ++i) crashing[24 + i] = '\0';
  struct Case {
    std::string name;
    std::string bytes;
    // The end of the reason, after "fork/exec <new file>"; empty: not looked at (a crash reads
    // "signal: 11", or under a sanitizer the exit status its handler of the signal ends with).
    std::string exec_error;
  };
  const std::vector<Case> cases = {
      {"no interpreter", no_interpreter, ": No such file or directory"},
      {"crashes at once", crashing, ""},
  };
  json by_call = json::object();
  for (size_t i = 0; i < cases.size(); ++i) {
    by_call["#" + std::to_string(i + 1)] = json::array(
        {FileStep(Payloads::Write("broken" + std::to_string(i) + ".gz", Gzip(cases[i].bytes)))});
  }
  FakeFront front(Scenario(by_call), kManyRuns);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Installed installed(front);
    const std::string before = installed.Bytes();
    ProcessResult r = installed.Run({"whoami"}, 3);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string refused =
        "level=fatal msg=\"unable to update: the new client does not start: ";
    EXPECT_TRUE(Contains(r.err, refused)) << r.err;
    if (!c.exec_error.empty()) {
      const fs::path new_file = fs::canonical(installed.client()).parent_path() / ".vrex.new-";
      EXPECT_TRUE(Contains(r.err, refused + "fork/exec " + new_file.string())) << r.err;
      EXPECT_TRUE(Contains(r.err, c.exec_error + "\"")) << r.err;
    }
    EXPECT_FALSE(Contains(r.err, kUpdatedLine));
    EXPECT_TRUE(installed.Bytes() == before);
    EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
    EXPECT_EQ(installed.Locks(), 0u);
  }
}

TEST(SelfUpdateFlowTest, TwoUpdatersWithLocksOfTheirOwnBothLeaveAWorkingClient) {
  // Temporary directories of their own (per-user ones, or services with a private /tmp) give two
  // updaters of one client different executable locks. One is held just before its new file
  // takes the client's name, while the other one updates and runs whole.
  const std::string stub = Payloads::Write("stub.gz", Gzip(StubBytes()));
  FakeFront front(Scenario(json::array({FileStep(stub)})));
  Installed installed(front);
  const std::string client = fs::canonical(installed.client()).string();
  TempDir gates, other_locks;
  const fs::path gate = gates.path() / "go";
  ProcessResult held;
  std::thread first([&] {
    held = installed.Run(
        {"whoami"}, 3,
        WithFaults({"VREX_FAULT_HOLD_RENAME=" + client, "VREX_FAULT_HOLD_GATE=" + gate.string()}));
  });
  const bool waited = Appears(gates.path() / "go.waiting", std::chrono::seconds(60));
  ProcessResult other = installed.Run({"ps"}, 3, {"TMPDIR=" + other_locks.str()});
  WriteFile(gate, "");
  first.join();
  ASSERT_TRUE(waited) << held.err;

  EXPECT_EQ(other.status, 3) << other.err;
  EXPECT_EQ(other.out, StubSaid({"ps"}));
  EXPECT_EQ(held.status, 3) << held.err;
  EXPECT_EQ(held.out, StubSaid({"whoami"}));
  EXPECT_TRUE(installed.Bytes() == StubBytes());
  EXPECT_EQ(installed.Mode(), static_cast<fs::perms>(0755));
  EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
}

TEST(SelfUpdateFlowTest, TheNewClientIsOnTheDiskBeforeOneRenameGivesItTheName) {
  const std::string stub = Payloads::Write("stub.gz", Gzip(StubBytes()));
  FakeFront front(Scenario(json::array({FileStep(stub)})));
  Installed installed(front);
  const fs::path client = fs::canonical(installed.client());
  const std::string dir = client.parent_path().string();
  TempDir traces;
  const fs::path trace = traces.path() / "trace";
  ProcessResult r = installed.Run({"whoami"}, 3,
                                  WithFaults({"VREX_FAULT_TRACE=" + trace.string(),
                                              "VREX_FAULT_TRACE_WATCH=" + client.string()}));
  ASSERT_EQ(r.status, 3) << r.err;
  ASSERT_TRUE(installed.Bytes() == StubBytes());
  const std::string traced = ReadFile(trace);
  const std::vector<std::string> lines = Lines(traced);

  // The client's name never went missing, and one rename put the new file there.
  EXPECT_FALSE(Contains(traced, "absent ")) << traced;
  std::vector<size_t> renames;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("rename " + dir + "/")) renames.push_back(i);
  }
  ASSERT_EQ(renames.size(), 1u) << traced;
  const std::string rename = lines[renames[0]];
  const std::string new_file = rename.substr(7, rename.find(' ', 7) - 7);
  EXPECT_EQ(rename, "rename " + new_file + " " + client.string());
  EXPECT_TRUE(fs::path(new_file).filename().string().starts_with(".vrex.new-")) << rename;

  // Its content reached the disk before, and the name after.
  const auto first_sync = std::find(lines.begin(), lines.end(), "fsync " + new_file);
  EXPECT_LT(first_sync - lines.begin(), static_cast<ptrdiff_t>(renames[0]))
      << "the new file is synced before the rename\n"
      << traced;
  const auto last_sync = std::find(lines.rbegin(), lines.rend(), "fsync " + dir);
  ASSERT_NE(last_sync, lines.rend()) << "the directory is synced\n" << traced;
  EXPECT_GT(lines.rend() - last_sync - 1, static_cast<ptrdiff_t>(renames[0]))
      << "the directory is synced after the rename\n"
      << traced;
}

TEST(SelfUpdateFlowTest, ASignalDuringTheStartCheckLeavesNoNewFileAndNoLock) {
  // The new client holds its "--version" answer back until the updating client has been sent the
  // signal: a closed terminal or a stop (SIGHUP, SIGTERM) ends it as the signal does, Ctrl-C with
  // status 2 (no call watches for it then); either way after the new file and the lock are gone.
  const std::string stub = Payloads::Write("stub.gz", Gzip(StubBytes()));
  FakeFront front(Scenario(json::array({FileStep(stub)})), kManyRuns);
  struct Case {
    int signal;
    int status;
  };
  for (const Case c : {Case{SIGTERM, 128 + SIGTERM}, Case{SIGHUP, 128 + SIGHUP}, Case{SIGINT, 2}}) {
    SCOPED_TRACE("signal " + std::to_string(c.signal));
    Installed installed(front);
    const std::string before = installed.Bytes();
    TempDir gates;
    const fs::path gate = gates.path() / "go";
    ProcessOptions options;
    options.interrupt_on_file = gate.string() + ".waiting";
    options.interrupt_signal = c.signal;
    ProcessResult r =
        installed.RunWith({"whoami"}, options, 0, {"VREX_TEST_STUB_VERSION_GATE=" + gate.string()});
    WriteFile(gate, "");  // the new client's check ends by itself
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_FALSE(Contains(r.err, kUpdatedLine)) << r.err;
    EXPECT_TRUE(installed.Bytes() == before);
    EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
    EXPECT_EQ(installed.Locks(), 0u);
  }
}

// `content` followed by `zeros` zero bytes, gzip-compressed a piece at a time: a download that
// expands to far more than it takes to make or to send.
std::string GzipWithZeros(const std::string& content, uint64_t zeros) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out;
  std::string buffer(1 << 20, '\0');
  const std::string zero_piece(1 << 20, '\0');
  auto feed = [&](std::string_view in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, flush);
      out.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0);
  };
  feed(content, Z_NO_FLUSH);
  for (uint64_t left = zeros; left > 0;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, zero_piece.size()));
    left -= n;
    feed(std::string_view(zero_piece).substr(0, n), Z_NO_FLUSH);
  }
  feed({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// The most memory an update may take. A sanitizer's own memory (shadow, quarantine) comes on top
// of the client's there.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kMemoryBoundKiB = 256 * 1024;
#else
constexpr long kMemoryBoundKiB = 64 * 1024;
#endif

TEST(SelfUpdateFlowTest, ANewClientPastTheLimitIsRefusedWithBoundedMemory) {
  // A client followed by 1 GiB of zeros, about a MiB to send: written to the disk as it is
  // decompressed, refused once it is past 512 MiB, and never held in memory.
  const std::string bomb = GzipWithZeros(StubBytes(), uint64_t{1} << 30);
  ASSERT_LT(bomb.size(), 4u << 20);
  const std::string served = Payloads::Write("bomb.gz", bomb);
  FakeFront front(Scenario(json::array({FileStep(served)})));
  Installed installed(front);
  // Not the client's bytes: what this process holds when it starts the client counts in the
  // client's peak (the peak carries over the exec).
  const size_t before = std::hash<std::string>{}(installed.Bytes());
  ProcessResult r = installed.Run({"whoami"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, FatalLine("unable to update: the new client is larger than 512 MiB")))
      << r.err;
  RecordProperty("peak_rss_kib", static_cast<int>(r.peak_rss_kib));
  EXPECT_LT(r.peak_rss_kib, kMemoryBoundKiB) << "peak memory in KiB";
  EXPECT_EQ(std::hash<std::string>{}(installed.Bytes()), before);
  EXPECT_EQ(installed.Names(), std::set<std::string>{"vrex"});
  EXPECT_EQ(installed.Locks(), 0u);
}

}  // namespace
}  // namespace vrex::testing
