/*
 * Runs WalkAhead over real files in a temporary directory and checks what Next() hands over: the
 * order, which files come with content, how a failed walk ends, and that an unfinished one can be
 * dropped. The fixture gives each test an empty tree and removes it afterwards.
 */
#include "client/rpc/transfer/walk_ahead.h"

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
    // The process id keeps test processes running at once apart. Tests in one process share the
    // path, so leftovers are removed first.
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
        bytesAhead);
    std::vector<std::string> seen;
    while (WalkAhead::Item item = ahead.Next()) {
      ASSERT_TRUE(item->ok()) << item->error().message();
      const WalkAhead::File& f = **item;
      EXPECT_EQ(f.path, (root_ / f.relPath).string());
      seen.push_back(f.relPath + "=" + (f.content ? *f.content : "<unread>"));
    }
    // With a chunk size of 4, only sizes 1 to 4 are read: "c" has 5 bytes and "d" has none, so
    // both come without content.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"a=1", Native("b/2") + "=22", "c=<unread>", "d=<unread>"}));
  }
}

TEST_F(WalkAheadTest, AWalkErrorComesLastAndStoppingEarlyIsClean) {
  {
    WalkAhead ahead((root_ / "missing").string(), nullptr, 4);
    WalkAhead::Item item = ahead.Next();
    ASSERT_TRUE(item.has_value());
    ASSERT_FALSE(item->ok());
    EXPECT_NE(item->error().message().find("missing"), std::string::npos);
    // The error was the last item, so the next call must report the end instead of waiting.
    EXPECT_FALSE(ahead.Next().has_value());
  }
  for (int i = 0; i < 100; ++i) File("f" + std::to_string(i), "x");
  // With no bytes allowed ahead, a single one-byte file fills the queue. The walk can't finish by
  // itself, so the destructor has to wake its thread and join it.
  WalkAhead ahead(root_.string(), nullptr, 4, 0);
  ASSERT_TRUE(ahead.Next().has_value());
  // Leaving with files still to come ends the walk.
}

}  // namespace
}  // namespace vrex::rpc::transfer
