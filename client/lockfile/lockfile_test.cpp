#include "client/lockfile/lockfile.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "client/platform/owner_files.h"
#include "client/platform/process.h"
#include "client/platform/system.h"
#include "client/util/home.h"
#include "tests/support/child.h"
#include "tests/support/environment.h"
#include "tests/support/process.h"
#ifndef _WIN32
#include "tests/support/fault_shim.h"
#endif

namespace vrex::lockfile {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

const std::string kHelper = LOCKFILE_TEST_HELPER;

std::vector<std::string> DirectoryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string OwnPidLine() {
  return std::to_string(platform::CurrentProcessId()) + "\n";
}

platform::FileIdentity Identity(const fs::path& p) {
  auto id = platform::LinkIdentity(p);
  EXPECT_TRUE(id.ok() && id->has_value()) << p;
  return id.ok() && id->has_value() ? **id : platform::FileIdentity{};
}

// Each test works in its own login directory.
class LockfileTest : public ::testing::Test {
 protected:
  fs::path LockPath() const { return dir_.path() / ".vrex_lock"; }

  testing::TempDir dir_;
  testing::ScopedEnv auth_dir_{"VREX_AUTH_DIR", util::PathToUtf8(dir_.path())};
};

TEST_F(LockfileTest, TakeWritesOwnIdAndUnlockLeavesNothing) {
  auto lock = NewAndLock(PurposeLoginDirectory, milliseconds(50));
  ASSERT_TRUE(lock.ok()) << lock.error().message();
  EXPECT_EQ(lock->path(), LockPath());
  EXPECT_EQ(lock->purpose(), PurposeLoginDirectory);
  EXPECT_EQ(testing::ReadFile(LockPath()), OwnPidLine());
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{".vrex_lock"});

  ASSERT_TRUE(lock->Unlock().ok());
  EXPECT_TRUE(DirectoryNames(dir_.path()).empty());

  Status again = lock->Unlock();
  ASSERT_FALSE(again.ok());
  EXPECT_NE(again.error().message().find("removed unexpectedly"), std::string::npos);
}

TEST_F(LockfileTest, UnlockLeavesAnotherOwnersLockAlone) {
  testing::ChildProcess other({kHelper, "sleep"});
  auto lock = NewAndLock(PurposeLoginDirectory, milliseconds(50));
  ASSERT_TRUE(lock.ok());
  // Another process broke our lock and took it; then garbage replaced it.
  for (std::string content : {std::to_string(other.pid()) + "\n", std::string("abc")}) {
    testing::WriteFile(LockPath(), content);
    Status unlocked = lock->Unlock();
    ASSERT_FALSE(unlocked.ok());
    EXPECT_NE(unlocked.error().message().find("removed unexpectedly"), std::string::npos);
    EXPECT_EQ(testing::ReadFile(LockPath()), content);
  }
}

TEST_F(LockfileTest, StaleLocksAreBrokenAtOnce) {
  testing::ChildProcess ended({kHelper, "exit"});
  ASSERT_EQ(ended.Wait(), 0);
  const std::string cases[] = {
      std::to_string(ended.pid()) + "\n", "", "abc", "0\n", "-3\n", " 12\n", "4294967297\n",
  };
  for (const std::string& content : cases) {
    testing::WriteFile(LockPath(), content);
    // A wait of even one interval would take a minute.
    auto start = steady_clock::now();
    auto lock = NewAndLock(PurposeLoginDirectory, milliseconds(60000));
    ASSERT_TRUE(lock.ok()) << content;
    EXPECT_LT(steady_clock::now() - start, milliseconds(30000)) << content;
    EXPECT_EQ(testing::ReadFile(LockPath()), OwnPidLine()) << content;
    ASSERT_TRUE(lock->Unlock().ok());
    EXPECT_TRUE(DirectoryNames(dir_.path()).empty()) << content;
  }
}

TEST_F(LockfileTest, OwnLockIsWrittenAnewAtOnce) {
  testing::WriteFile(LockPath(), OwnPidLine());
  // A second name keeps the old file's inode from being reused by the new one.
  fs::create_hard_link(LockPath(), dir_.path() / "old");
  const platform::FileIdentity before = Identity(LockPath());
  auto start = steady_clock::now();
  auto lock = NewAndLock(PurposeLoginDirectory, milliseconds(60000));
  ASSERT_TRUE(lock.ok());
  EXPECT_LT(steady_clock::now() - start, milliseconds(30000));
  EXPECT_EQ(testing::ReadFile(LockPath()), OwnPidLine());
  EXPECT_NE(Identity(LockPath()), before);
  EXPECT_EQ(DirectoryNames(dir_.path()), (std::vector<std::string>{".vrex_lock", "old"}));
}

TEST_F(LockfileTest, LockOfRunningProcessIsWaitedForUntilReleased) {
  const milliseconds interval(600);
  const fs::path gate = dir_.path() / "release";
  testing::ProcessResult holder;
  std::thread run([&] { holder = testing::RunProcess({kHelper, "hold", util::PathToUtf8(gate)}); });
  // Wait until the helper holds the lock.
  for (int i = 0; i < 1000; ++i) {
    if (fs::exists(LockPath()) && testing::ReadFile(LockPath()) != "" &&
        testing::ReadFile(LockPath()) != OwnPidLine()) {
      break;
    }
    std::this_thread::sleep_for(milliseconds(10));
  }
  // The holder lets go once this process found the lock held and began to wait.
  int busy = 0;
  auto lock = NewAndLock(PurposeLoginDirectory, interval, [&] {
    if (busy++ == 0) testing::WriteFile(gate, "");
  });
  auto taken = steady_clock::now().time_since_epoch();
  run.join();
  ASSERT_TRUE(lock.ok());
  EXPECT_GE(busy, 1) << "the lock was never found held";
  ASSERT_EQ(holder.status, 0) << holder.out << holder.err;
  auto at = holder.out.find("released ");
  ASSERT_NE(at, std::string::npos) << holder.out;
  std::chrono::nanoseconds released(std::stoll(holder.out.substr(at + 9)));
  // Taken only after the holder let go, and within one retry interval of it (plus generous room
  // for a loaded machine: a second wait would still show).
  EXPECT_GE(taken, released);
  EXPECT_LT(taken - released, interval + milliseconds(500));
  EXPECT_EQ(testing::ReadFile(LockPath()), OwnPidLine());
  EXPECT_TRUE(lock->Unlock().ok());
}

TEST_F(LockfileTest, ProcessesTakeTurns) {
  // Every helper adds 1 to a shared counter under the lock; a lost update means two held it.
  const fs::path counter = dir_.path() / "counter";
  testing::WriteFile(counter, "0");
  constexpr int kProcesses = 4;
  constexpr int kTimes = 60;
  std::vector<std::thread> runs;
  std::vector<testing::ProcessResult> results(kProcesses);
  for (int i = 0; i < kProcesses; ++i) {
    runs.emplace_back([&, i] {
      results[i] = testing::RunProcess(
          {kHelper, "count", util::PathToUtf8(counter), std::to_string(kTimes)});
    });
  }
  for (auto& run : runs) run.join();
  for (const auto& r : results) EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(testing::ReadFile(counter), std::to_string(kProcesses * kTimes));
  EXPECT_EQ(DirectoryNames(dir_.path()), std::vector<std::string>{"counter"});
}

TEST_F(LockfileTest, RelativeLoginDirectoryFailsAtOnce) {
  testing::ProcessOptions options;
  options.env_set = {"VREX_AUTH_DIR=relative/dir"};
  options.cwd = dir_.str();
  options.timeout = milliseconds(20000);  // the retry interval below is a minute
  auto r = testing::RunProcess({kHelper, "lock", "60000"}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "error: Lockfiles must be given as absolute path names\n");
  EXPECT_TRUE(DirectoryNames(dir_.path()).empty());
}

TEST_F(LockfileTest, UnusableDirectoryGivesAnErrorAfterAFewAttempts) {
  const fs::path missing = dir_.path() / "missing";
  auth_dir_.Set(util::PathToUtf8(missing));
  const milliseconds interval(100);
  auto start = steady_clock::now();
  auto lock = NewAndLock(PurposeLoginDirectory, interval);
  auto elapsed = steady_clock::now() - start;
  ASSERT_FALSE(lock.ok());
  // "open <missing>/.vrex_lock.<random decimal>: <the system's text>"
  // Windows: ERROR_PATH_NOT_FOUND.
  const std::string kNoSuchPath = platform::kWindows ? ": error 3" : ": No such file or directory";
  const std::string message = lock.error().message();
  const std::string start_text = "open " + util::PathToUtf8(missing / ".vrex_lock.");
  ASSERT_TRUE(message.starts_with(start_text) && message.ends_with(kNoSuchPath)) << message;
  const std::string random =
      message.substr(start_text.size(), message.size() - start_text.size() - kNoSuchPath.size());
  EXPECT_TRUE(!random.empty() && random.find_first_not_of("0123456789") == std::string::npos)
      << message;
  // Every attempt but the last is followed by one interval's wait: giving up sooner shows.
  EXPECT_GE(elapsed, (kMaxFailedAttempts - 1) * interval);
}

#ifndef _WIN32  // the fault shim is a library preloaded by the Linux dynamic loader
// A file call of the protocol that fails for good ends the take (or the release) with its error,
// after the few attempts a passing failure gets, instead of waiting forever.
TEST_F(LockfileTest, AFailingLinkOrRemoveEndsWithItsError) {
  const std::string lock = LockPath().string();
  const fs::path faults = dir_.path() / "faults";
  const struct Case {
    std::string name;
    std::string lock_content;  // written first when not empty
    std::string fault;
    std::string out;
    std::string faults;  // the failures the shim made, one line each
    std::vector<std::string> left;
  } cases[] = {
      {"link",
       "",
       "VREX_FAULT_LINK=" + lock,
       "error: link " + lock + ": Operation not permitted\n",
       "link " + lock + "\n",
       {}},
      {"removing a stale lock",
       "abc",
       "VREX_FAULT_REMOVE=" + lock,
       "error: remove " + lock + ": Device or resource busy\n",
       "remove " + lock + "\n",
       {".vrex_lock"}},
      {"removing our own lock",
       "",
       "VREX_FAULT_REMOVE=" + lock,
       "locked\nerror: remove " + lock + ": Device or resource busy\n",
       "remove " + lock + "\n",
       {".vrex_lock"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.lock_content.empty()) testing::WriteFile(LockPath(), c.lock_content);
    testing::ProcessOptions options;
    options.env_set = testing::WithFaults(
        {c.fault, "VREX_FAULT_LOG=" + faults.string(), "VREX_AUTH_DIR=" + dir_.str()});
    options.timeout = milliseconds(20000);  // normally done in a few retry intervals
    auto r = testing::RunProcess({kHelper, "lock", "10"}, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    // The take is tried as often as a passing failure may last; the release once.
    const long attempts = c.out.rfind("locked\n", 0) == 0 ? 1 : kMaxFailedAttempts;
    const std::string made = testing::ReadFile(faults);
    EXPECT_EQ(std::count(made.begin(), made.end(), '\n'), attempts);
    EXPECT_EQ(made.substr(0, c.faults.size()), c.faults);
    fs::remove(faults);
    // No temporary file is left behind.
    EXPECT_EQ(DirectoryNames(dir_.path()), c.left);
    fs::remove(LockPath());
  }
}

#endif

TEST_F(LockfileTest, ScopedLockReleasesAtScopeEnd) {
  {
    auto guard = NewAndLockScoped(PurposeLoginDirectory, milliseconds(50));
    ASSERT_TRUE(guard.ok());
    ScopedLock moved = std::move(*guard);
    EXPECT_TRUE(fs::exists(LockPath()));
  }
  EXPECT_TRUE(DirectoryNames(dir_.path()).empty());
}

TEST_F(LockfileTest, ExecutableLockLivesInTempDirUnderThePathsDigest) {
  testing::ScopedEnv temp(platform::kWindows ? "TMP" : "TMPDIR", util::PathToUtf8(dir_.path()));
  // Which path the system reports is platform_test's matter; the lock's name is made from it.
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self.ok());
  const std::string exe = util::PathToUtf8(*self);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  ASSERT_EQ(EVP_Digest(exe.data(), exe.size(), digest, &length, EVP_sha1(), nullptr), 1);
  char hex[41] = {};
  for (unsigned i = 0; i < length; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);

  auto lock = NewAndLock(PurposeExecutable, milliseconds(100));
  ASSERT_TRUE(lock.ok()) << lock.error().message();
  EXPECT_EQ(lock->path(), dir_.path() / (std::string(".vrex_lock.") + hex));
  EXPECT_EQ(lock->purpose(), PurposeExecutable);
  EXPECT_EQ(testing::ReadFile(lock->path()), OwnPidLine());
  EXPECT_TRUE(lock->Unlock().ok());
  EXPECT_TRUE(DirectoryNames(dir_.path()).empty());
}

TEST_F(LockfileTest, UnknownPurposeIsAnInternalError) {
  Result<Lockfile> lock = NewAndLock(static_cast<Purpose>(3), milliseconds(1));
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().kind(), ErrorKind::kInternal);
  EXPECT_EQ(lock.error().message(), "invalid Purpose value for Lockfile.New()");
}

}  // namespace
}  // namespace vrex::lockfile
