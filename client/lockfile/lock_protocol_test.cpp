#include "client/lockfile/lock_protocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <utility>

#include "client/platform/process.h"
#include "tests/support/child.h"
#include "tests/support/process.h"

namespace vrex::lockfile {
namespace {

const std::string kHelper = LOCKFILE_TEST_HELPER;

TEST(ParseOwnerPidTest, FirstLineMustBeOnePositiveNumber) {
  const struct {
    std::string content;
    int64_t pid;
  } cases[] = {
      {"123\n", 123}, {"123", 123},
      {"+7\n", 7},    {"42\nanything after the first line\n", 42},
      {"", 0},        {"\n", 0},
      {"abc", 0},     {"12abc\n", 0},
      {" 12\n", 0},   {"12 \n", 0},
      {"12\r\n", 0},  {"0\n", 0},
      {"-3\n", 0},    {"99999999999999999999\n", 0},
      {"1 2\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOwnerPid(c.content), c.pid) << c.content;
}

TEST(ReadOwnerTest, KindsOfOwner) {
  testing::TempDir dir;
  auto lock = dir.path() / ".vrex_lock";
  auto owner = ReadOwner(lock);
  ASSERT_TRUE(owner.ok());
  EXPECT_EQ(owner->kind, Owner::kMissing);

  testing::ChildProcess running({kHelper, "sleep"});
  testing::ChildProcess ended({kHelper, "exit"});
  ASSERT_EQ(ended.Wait(), 0);

  const struct {
    std::string content;
    Owner::Kind kind;
  } cases[] = {
      {"abc", Owner::kInvalid},
      // Ended, and its id not yet given to another process.
      {std::to_string(ended.pid()) + "\n", Owner::kDead},
      {std::to_string(platform::CurrentProcessId()) + "\n", Owner::kRunning},
      {std::to_string(running.pid()) + "\n", Owner::kRunning},
      // No process has this id (above Linux's highest; Windows ids are far smaller).
      {"4194308\n", Owner::kDead},
      // Beyond any process id: must not wrap around to a running process.
      {"4294967297\n", Owner::kDead},
  };
  for (const auto& c : cases) {
    testing::WriteFile(lock, c.content);
    owner = ReadOwner(lock);
    ASSERT_TRUE(owner.ok()) << c.content;
    EXPECT_EQ(owner->kind, c.kind) << c.content;
  }

  // A running process that started after the file was written can't have written it; one that
  // started within the clocks' slack of it may have.
  testing::WriteFile(lock, std::to_string(running.pid()) + "\n");
  const auto written = std::filesystem::last_write_time(lock);
  for (const auto& [back, kind] : {std::pair{std::chrono::seconds(3600), Owner::kNotOwner},
                                   std::pair{std::chrono::seconds(0), Owner::kRunning}}) {
    std::filesystem::last_write_time(lock, written - back);
    owner = ReadOwner(lock);
    ASSERT_TRUE(owner.ok()) << owner.error().message();
    EXPECT_EQ(owner->kind, kind) << back.count();
    EXPECT_EQ(owner->pid, running.pid());
  }
  // This process's own lock is its own, however old the file.
  testing::WriteFile(lock, std::to_string(platform::CurrentProcessId()) + "\n");
  std::filesystem::last_write_time(lock, written - std::chrono::hours(1));
  EXPECT_EQ(ReadOwner(lock).value().kind, Owner::kRunning);
}

}  // namespace
}  // namespace vrex::lockfile
