#include "client/util/home.h"

#include <gtest/gtest.h>

#include "client/platform/paths.h"
#include "tests/support/environment.h"

namespace vrex::util {
namespace {

// The process environment as the OS has it (on Windows the wide block that GetHomeDir reads).
void SetEnv(const char* name, const char* value) {
  testing::SetEnv(name, value);
}

void UnsetEnv(const char* name) {
  testing::SetEnv(name, std::nullopt);
}

// The trailing slash shows that the value is returned without cleaning.
TEST(GetHomeDirTest, AuthDirVariableWinsUnchanged) {
  SetEnv("VREX_AUTH_DIR", "relative/dir/");
  Result<std::string> dir = GetHomeDir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, "relative/dir/");
  UnsetEnv("VREX_AUTH_DIR");
  auto home = platform::CurrentUserHomeDir();
  ASSERT_TRUE(home.ok());
  dir = GetHomeDir();
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, *home);
}

TEST(GetHomeDirTest, EmptyAuthDirVariableFails) {
  SetEnv("VREX_AUTH_DIR", "");
  Result<std::string> dir = GetHomeDir();
  // Removed before the assertions: a failing ASSERT returns at once and would leave the variable
  // set for later tests.
  UnsetEnv("VREX_AUTH_DIR");
  ASSERT_FALSE(dir.ok());
  EXPECT_EQ(dir.error().kind(), ErrorKind::kFailed);
  EXPECT_EQ(dir.error().message(), "VREX_AUTH_DIR environment variable is not valid");
}

TEST(PathFromUtf8Test, RoundTrips) {
  const std::string text = "/tmp/\xed\x95\x9c/x";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(text)), text);
}

}  // namespace
}  // namespace vrex::util
