/*
 * Runs tables of paths through the two-argument CleanPath. The separator is passed explicitly, so
 * the Windows rules are exercised on every platform.
 */
#include "client/util/clean_path.h"

#include <gtest/gtest.h>

namespace vrex::util {
namespace {

TEST(CleanPathTest, SlashPaths) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"./", "."},
      {"a/b/../c", "a/c"},
      {"a//b///c/", "a/b/c"},
      {"./a/./b/.", "a/b"},
      {"../a", "../a"},
      {"../../a/..", "../.."},
      {"a/../..", ".."},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/", "/"},
      {"//a", "/a"},
      {"src/train.py", "src/train.py"},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in, '/'), c.want) << c.in;
}

TEST(CleanPathTest, BackslashPathsKeepTheirVolume) {
  EXPECT_EQ(CleanPath("C:/a/./b/../c", '\\'), "C:\\a\\c");
  // Nothing follows the drive, so the rest is neither rooted nor has elements, and "." is added
  // after the kept prefix.
  EXPECT_EQ(CleanPath("C:", '\\'), "C:.");
  EXPECT_EQ(CleanPath("\\\\srv\\share\\x\\..\\y", '\\'), "\\\\srv\\share\\y");
  EXPECT_EQ(CleanPath("a\\b/c", '\\'), "a\\b\\c");
}

}  // namespace
}  // namespace vrex::util
