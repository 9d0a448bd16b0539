#include "client/util/home.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "client/platform/paths.h"

namespace vrex::util {
namespace {

TEST(GetHomeDirTest, AuthDirVariableWinsUnchanged) {
  ::setenv("VREX_AUTH_DIR", "relative/dir/", 1);
  EXPECT_EQ(GetHomeDir(), "relative/dir/");
  ::unsetenv("VREX_AUTH_DIR");
  auto home = platform::CurrentUserHomeDir();
  ASSERT_TRUE(home.ok());
  EXPECT_EQ(GetHomeDir(), *home);
}

TEST(GetHomeDirDeathTest, EmptyAuthDirVariableIsFatal) {
  ::setenv("VREX_AUTH_DIR", "", 1);
  EXPECT_EXIT(GetHomeDir(), ::testing::ExitedWithCode(1),
              "level=fatal msg=\"VREX_AUTH_DIR environment variable is not valid\"");
}

TEST(PathFromUtf8Test, RoundTrips) {
  const std::string text = "/tmp/\xed\x95\x9c/x";
  EXPECT_EQ(PathToUtf8(PathFromUtf8(text)), text);
}

}  // namespace
}  // namespace vrex::util
