#include "client/platform/output_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace vrex::platform {
namespace {

namespace fs = std::filesystem;

class OutputTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ =
        fs::temp_directory_path() / ("vrex-output-tree-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

// Large files may take another way to the disk than small ones: whatever it is, every byte lands
// where it belongs, also with pieces that fit no block size, a tail shorter than a block, and an
// existing longer file written over.
TEST_F(OutputTreeTest, LargeAndSmallFilesKeepEveryByteWhateverThePieces) {
  std::mt19937 random(7);
  const size_t sizes[] = {1, 16u << 20, (16u << 20) + 4097, (21u << 20) + 12345};
  const size_t pieces[] = {4095, (1u << 20) + 3, 5u << 20};
  Result<DirectoryHandle> root = OpenDirectory(dir_);
  ASSERT_TRUE(root.ok()) << root.error().message();
  for (size_t size : sizes) {
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    for (size_t piece : pieces) {
      for (bool truncate : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece) +
                     (truncate ? ", over a longer file" : ""));
        const std::string name = "f" + std::to_string(size) + "-" + std::to_string(piece);
        if (truncate) {
          std::ofstream(dir_ / name, std::ios::binary) << content << "longer";
        } else {
          fs::remove(dir_ / name);
        }
        Result<OutputFile> file = CreateFileIn(*root, name, truncate, dir_ / name, size);
        ASSERT_TRUE(file.ok()) << file.error().message();
        for (size_t at = 0; at < size; at += piece) {
          ASSERT_TRUE(file->Write(std::string_view(content).substr(at, piece)).ok());
        }
        ASSERT_TRUE(file->Close().ok());
        EXPECT_TRUE(Read(dir_ / name) == content);
        fs::remove(dir_ / name);
      }
    }
  }
}

}  // namespace
}  // namespace vrex::platform
