#include "client/rpc/transfer/upload/walk_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vrex::rpc::transfer {
namespace {
namespace fs = std::filesystem;

// A relative path as the walk gives it: with the system's separator.
std::string Native(const std::string& rel) {
  return fs::path(rel).make_preferred().string();
}

class WalkAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vrex-walk-ahead-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  void File(const std::string& rel, const std::string& content) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel, std::ios::binary) << content;
  }
  fs::path root_;
};

TEST_F(WalkAheadTest, HandsOverFilesInWalkOrderWithSmallOnesRead) {
  File("b/2", "22");
  File("a", "1");
  File("b/skip", "s");
  File("c", "12345");  // larger than a chunk: not read ahead
  File("d", "");
  for (size_t bytesAhead : {size_t{0}, size_t{1} << 20}) {  // 0: one file at a time
    WalkAhead ahead(
        root_.string(),
        [](const std::string& rel, const FileInfo&) { return rel == Native("b/skip"); }, 4,
        bytesAhead, 1);
    std::vector<std::string> seen;
    while (WalkAhead::Item item = ahead.Next()) {
      ASSERT_TRUE(item->ok()) << item->error().message();
      const WalkAhead::File& f = **item;
      EXPECT_EQ(f.path, (root_ / f.relPath).string());
      seen.push_back(f.relPath + "=" + (f.content ? *f.content : "<unread>"));
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"a=1", Native("b/2") + "=22", "c=<unread>", "d=<unread>"}));
  }
}

// Several readers finish out of order; the files still come in walk order, each with its own
// content, whether the hand-over holds one file, a few, or all of them.
TEST_F(WalkAheadTest, ReadersOutOfOrderStillHandOverInWalkOrder) {
  std::vector<std::string> want;
  for (int d = 0; d < 5; ++d) {
    for (int f = 0; f < 200; ++f) {
      const std::string rel = "d" + std::to_string(d) + "/f" + std::to_string(1000 + f);
      // Sizes from 1 to 40 bytes, and every 37th file larger than a chunk (left unread).
      const std::string content(f % 37 == 0 ? 64 : 1 + (f * 7 + d) % 40,
                                static_cast<char>('a' + f % 26));
      File(rel, content);
      want.push_back(Native(rel) + "=" + (content.size() > 40 ? "<unread>" : content));
    }
  }
  for (size_t bytesAhead : {size_t{0}, size_t{100}, size_t{1} << 20}) {
    for (size_t readers : {size_t{1}, size_t{4}}) {
      SCOPED_TRACE(std::to_string(bytesAhead) + " bytes ahead, " + std::to_string(readers) +
                   " readers");
      WalkAhead ahead(root_.string(), nullptr, 40, bytesAhead, readers);
      std::vector<std::string> seen;
      while (WalkAhead::Item item = ahead.Next()) {
        ASSERT_TRUE(item->ok()) << item->error().message();
        seen.push_back((*item)->relPath + "=" +
                       ((*item)->content ? *(*item)->content : "<unread>"));
      }
      EXPECT_EQ(seen, want);
    }
  }
}

TEST_F(WalkAheadTest, AWalkErrorComesLastAndStoppingEarlyIsClean) {
  {
    WalkAhead ahead((root_ / "missing").string(), nullptr, 4);
    WalkAhead::Item item = ahead.Next();
    ASSERT_TRUE(item.has_value());
    ASSERT_FALSE(item->ok());
    EXPECT_NE(item->error().message().find("missing"), std::string::npos);
    EXPECT_FALSE(ahead.Next().has_value());
  }
  for (int i = 0; i < 100; ++i) File("f" + std::to_string(i), "x");
  WalkAhead ahead(root_.string(), nullptr, 4, 0);
  ASSERT_TRUE(ahead.Next().has_value());
  // Leaving with files still to come ends the walk.
}

}  // namespace
}  // namespace vrex::rpc::transfer
