/*
 * Tests the walk order first and then the tracking of announced files that rests on it.
 * WalkOrderLess is held against a hand-written list and against what filepathWalk gives for a real
 * tree. The later tests add a list of paths, replay a sending with MissedBefore for each path and
 * finish with MissedAtEnd, expecting the first path left out.
 */
#include "client/rpc/transfer/upload/announced_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/rpc/transfer/upload/walk.h"

namespace vrex::rpc::transfer {
namespace {

// "a/b" with the system's separator.
std::string P(std::string path) {
  std::replace(path.begin(), path.end(), '/', kPathSeparator);
  return path;
}

TEST(AnnouncedFilesTest, WalkOrderComparesPathElements) {
  // As the walk gives them: a directory's files before a sibling whose name continues its own;
  // bytes unsigned (UTF-8 after ASCII).
  const std::vector<std::string> walked = {P("a"),  P("d/x"), P("d/y/z"),    P("d.txt"),
                                           P("d0"), P("ez"),  P("e\xc3\xa9")};
  // Comparing every pair, a path with itself included, checks that the order is strict. With "/"
  // as separator a plain byte comparison would fail here: "." is 0x2E and "/" is 0x2F, so "d.txt"
  // would come before "d/x".
  for (size_t i = 0; i < walked.size(); ++i) {
    for (size_t k = 0; k < walked.size(); ++k) {
      EXPECT_EQ(WalkOrderLess(walked[i], walked[k]), i < k) << walked[i] << " " << walked[k];
    }
  }
}

TEST(AnnouncedFilesTest, WalkOrderIsTheOrderOfTheWalk) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("vrex-announced-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  // The names put bytes on both sides of "/" right after a directory's name: "d-" and "d.txt"
  // below it, "d0" above it.
  for (const char* rel : {"d/x", "d/y/z", "d.txt", "d-", "d0", "Q", "a b/c", "a/c", "ab"}) {
    std::filesystem::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "x";
  }
  std::vector<std::string> walked;
  Status s = filepathWalk(root.string(), false,
                          [&](const std::string&, const std::string& rel, const FileInfo&) {
                            walked.push_back(rel);
                            return Ok();
                          });
  // Removed before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the tree behind.
  std::filesystem::remove_all(root);
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(walked.size(), 9u);
  for (size_t i = 1; i < walked.size(); ++i) {
    EXPECT_TRUE(WalkOrderLess(walked[i - 1], walked[i])) << walked[i - 1] << " " << walked[i];
  }
}

TEST(AnnouncedFilesTest, TellsTheFirstAnnouncedFileThatWasNotSent) {
  const std::vector<std::string> announced = {P("a/1"), P("a/2"), P("a/3"), P("b"), P("c/d/e")};
  const struct {
    std::vector<std::string> sent;
    std::string missed;  // empty: none
  } cases[] = {
      {{P("a/1"), P("a/2"), P("a/3"), P("b"), P("c/d/e")}, ""},
      {{P("a/1"), P("a/3"), P("b"), P("c/d/e")}, P("a/2")},
      {{P("a/1"), P("a/2"), P("a/3"), P("b")}, P("c/d/e")},  // the last
      {{}, P("a/1")},                                        // none at all
      {{P("0"), P("a/1"), P("a/2"), P("a/25"), P("a/3"), P("b"), P("c/d/e"), P("z")}, ""},  // more
      {{P("a/1"), P("a/2"), P("a/3"), P("b0"), P("c/d/e")}, P("b")},  // one in its place
  };
  for (const auto& c : cases) {
    AnnouncedFiles files;
    for (const std::string& path : announced) files.Add(path);
    std::optional<std::string> missed;
    for (const std::string& path : c.sent) {
      // The first miss ends the replay, as an upload would. In the second case a/1 misses nothing,
      // then a/3 finds a/2 still waiting and gives it.
      if ((missed = files.MissedBefore(path))) break;
    }
    // Reached without a miss when the gap lies after the last path sent, as with "c/d/e" or when
    // nothing was sent.
    if (!missed) missed = files.MissedAtEnd();
    EXPECT_EQ(missed.value_or(""), c.missed) << ::testing::PrintToString(c.sent);
  }
}

TEST(AnnouncedFilesTest, NothingAnnouncedMissesNothing) {
  AnnouncedFiles files;
  EXPECT_EQ(files.MissedBefore("x"), std::nullopt);
  EXPECT_EQ(files.MissedAtEnd(), std::nullopt);
}

}  // namespace
}  // namespace vrex::rpc::transfer
