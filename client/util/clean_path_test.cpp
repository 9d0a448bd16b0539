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

TEST(SplitParentTest, TheDirectoryHoldingTheLastElementAndItsName) {
  using Split = std::pair<std::string, std::string>;
  EXPECT_EQ(SplitParent("a/b/c", '/'), (Split{"a/b", "c"}));
  EXPECT_EQ(SplitParent("b", '/'), (Split{".", "b"}));
  EXPECT_EQ(SplitParent(".", '/'), (Split{".", "."}));
  EXPECT_EQ(SplitParent("..", '/'), (Split{".", ".."}));
  EXPECT_EQ(SplitParent("/b", '/'), (Split{"/", "b"}));
  EXPECT_EQ(SplitParent("/", '/'), (Split{"/", "."}));
  EXPECT_EQ(SplitParent("C:\\x", '\\'), (Split{"C:\\", "x"}));
  EXPECT_EQ(SplitParent("C:\\", '\\'), (Split{"C:\\", "."}));
  EXPECT_EQ(SplitParent("C:x\\y", '\\'), (Split{"C:x", "y"}));
}

}  // namespace
}  // namespace vrex::util
