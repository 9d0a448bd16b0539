// The lock protocol where only Windows has the case: a process of the same user that refuses to
// be asked about.
#include <windows.h>

#include "client/lockfile/lock_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/child.h"
#include "tests/support/process.h"

namespace vrex::lockfile {
namespace {

const std::string kHelper = LOCKFILE_TEST_HELPER;

// A process whose state can't be read (another user's, a protected one) may hold the lock: it
// counts as running, and the lock is waited for rather than broken.
TEST(ReadOwnerTest, AProcessThatRefusesQueriesIsRunning) {
  testing::TempDir dir;
  auto lock = dir.path() / ".vrex_lock";
  testing::ChildProcess other({kHelper, "sleep"}, testing::ChildProcess::Access::kQueryDenied);
  HANDLE refused =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(other.pid()));
  ASSERT_EQ(refused, nullptr) << "the process lets itself be queried";
  ASSERT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  const std::string content = std::to_string(other.pid()) + "\n";
  testing::WriteFile(lock, content);

  auto owner = ReadOwner(lock);
  ASSERT_TRUE(owner.ok()) << owner.error().message();
  EXPECT_EQ(owner->kind, Owner::kRunning);
  EXPECT_EQ(owner->pid, other.pid());
  auto attempt = TryLockOnce(lock);
  ASSERT_TRUE(attempt.ok()) << attempt.error().message();
  EXPECT_EQ(attempt->outcome, Attempt::kBusy);
  EXPECT_EQ(attempt->owner, other.pid());
  EXPECT_EQ(testing::ReadFile(lock), content);
}

}  // namespace
}  // namespace vrex::lockfile
