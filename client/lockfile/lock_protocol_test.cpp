#include "client/lockfile/lock_protocol.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/process.h"

namespace vrex::lockfile {
namespace {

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

  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);

  const struct {
    std::string content;
    Owner::Kind kind;
  } cases[] = {
      {"abc", Owner::kInvalid},
      {std::to_string(child) + "\n", Owner::kDead},
      {std::to_string(::getpid()) + "\n", Owner::kRunning},
      {std::to_string(::getppid()) + "\n", Owner::kRunning},
      // Beyond any process id: must not wrap around to a running process.
      {"4294967297\n", Owner::kDead},
  };
  for (const auto& c : cases) {
    testing::WriteFile(lock, c.content);
    owner = ReadOwner(lock);
    ASSERT_TRUE(owner.ok()) << c.content;
    EXPECT_EQ(owner->kind, c.kind) << c.content;
  }
}

}  // namespace
}  // namespace vrex::lockfile
