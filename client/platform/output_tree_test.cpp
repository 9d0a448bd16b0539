#include "client/platform/output_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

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

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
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
        Result<OutputFile> file = CreateFileIn(*root, name, truncate, (dir_ / name).string(), size);
        ASSERT_TRUE(file.ok()) << file.error().message();
        for (size_t at = 0; at < size; at += piece) {
          ASSERT_TRUE(file->Write(std::string_view(content).substr(at, piece)).ok());
        }
        ASSERT_TRUE(file->Commit().ok());
        EXPECT_TRUE(Read(dir_ / name) == content);
        fs::remove(dir_ / name);
      }
    }
  }
}

// The callers check the names they pass; whatever slips past them still never opens an entry
// above or beside the directory it was given.
TEST_F(OutputTreeTest, NamesThatAreNotPlainNamesAreRefused) {
  fs::create_directories(dir_ / "sub");
  Result<DirectoryHandle> root = OpenDirectory(dir_ / "sub");
  ASSERT_TRUE(root.ok()) << root.error().message();
  std::vector<std::string> names = {"", ".", "..", "a/b", "../x", std::string("a\0b", 3)};
#ifdef _WIN32
  names.insert(names.end(), {"a\\b", "..\\x", "a:b"});
#endif
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string components[] = {"ok", name};
    Result<DirectoryHandle> made = MakeDirectoriesBelow(*root, components, "shown");
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().message().rfind("mkdir shown: ", 0), 0u) << made.error().message();
    Result<OutputFile> file = CreateFileIn(*root, name, true, "shown");
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message().rfind("open shown: ", 0), 0u) << file.error().message();
  }
  // Nothing made on the way, nothing outside.
  EXPECT_EQ(Names(), std::vector<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir_ / "sub"));
}

// A file has its final name only once committed: before, the name keeps what it had; dropped
// without a commit, nothing of it stays.
TEST_F(OutputTreeTest, AFileTakesItsNameOnlyWhenCommitted) {
  Result<DirectoryHandle> root = OpenDirectory(dir_);
  ASSERT_TRUE(root.ok()) << root.error().message();
  std::ofstream(dir_ / "f", std::ios::binary) << "old";
  {
    Result<OutputFile> file = CreateFileIn(*root, "f", true, "f");
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(file->Write("new bytes").ok());
    EXPECT_EQ(Read(dir_ / "f"), "old");
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
  EXPECT_EQ(Read(dir_ / "f"), "old");

  Result<OutputFile> file = CreateFileIn(*root, "f", true, "f");
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_TRUE(file->Write("new bytes").ok());
  ASSERT_TRUE(file->Commit().ok());
  EXPECT_EQ(Read(dir_ / "f"), "new bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"f"});
}

// Without replacing, a name taken while the file was written stays with what took it.
TEST_F(OutputTreeTest, ANameTakenMeanwhileIsNotReplaced) {
  Result<DirectoryHandle> root = OpenDirectory(dir_);
  ASSERT_TRUE(root.ok()) << root.error().message();
  Result<OutputFile> file = CreateFileIn(*root, "g", false, "shown/g");
  ASSERT_TRUE(file.ok()) << file.error().message();
  ASSERT_TRUE(file->Write("mine").ok());
  std::ofstream(dir_ / "g", std::ios::binary) << "theirs";
  Status done = file->Commit();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().message().rfind("rename shown/g: ", 0), 0u) << done.error().message();
  *file = OutputFile();
  EXPECT_EQ(Read(dir_ / "g"), "theirs");
  EXPECT_EQ(Names(), std::vector<std::string>{"g"});

  Result<OutputFile> again = CreateFileIn(*root, "g", false, "shown/g");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message().rfind("open shown/g: ", 0), 0u) << again.error().message();
}

// A directory the tree made itself is taken for empty, and its names are not looked at before a
// file is written: one taken there by someone else meanwhile is still never replaced without
// replacing, and a link there is replaced, never written through.
TEST_F(OutputTreeTest, ANameTakenInAMadeDirectoryIsNotReplacedNorFollowed) {
  Result<DirectoryHandle> root = OpenDirectory(dir_);
  ASSERT_TRUE(root.ok()) << root.error().message();
  const std::string components[] = {"new"};
  Result<DirectoryHandle> made = MakeDirectoriesBelow(*root, components, "new");
  ASSERT_TRUE(made.ok()) << made.error().message();
  std::ofstream(dir_ / "new" / "g", std::ios::binary) << "theirs";

  Result<OutputFile> file = CreateFileIn(*made, "g", false, "new/g");
  if (file.ok()) {
    ASSERT_TRUE(file->Write("mine").ok());
    Status done = file->Commit();
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message().rfind("rename new/g: ", 0), 0u) << done.error().message();
  }
  EXPECT_EQ(Read(dir_ / "new" / "g"), "theirs");

#ifndef _WIN32  // wine makes no symbolic links
  std::ofstream(dir_ / "target", std::ios::binary) << "keep";
  fs::create_symlink(dir_ / "target", dir_ / "new" / "l");
  Result<OutputFile> link = CreateFileIn(*made, "l", true, "new/l");
  if (link.ok()) {
    ASSERT_TRUE(link->Write("mine").ok());
    ASSERT_TRUE(link->Commit().ok());
    EXPECT_FALSE(fs::is_symlink(dir_ / "new" / "l"));
    EXPECT_EQ(Read(dir_ / "new" / "l"), "mine");
  }
  EXPECT_EQ(Read(dir_ / "target"), "keep");
#endif
}

#ifndef _WIN32  // names that meet there are refused by their upper case before a file starts
// A file written before is never replaced, under whatever name the file system finds it: here a
// second link stands for a name that meets the first in a folder that ignores case. Files the
// download did not write are replaced as before.
TEST_F(OutputTreeTest, AFileWrittenBeforeIsNotReplacedUnderAnotherName) {
  Result<DirectoryHandle> root = OpenDirectory(dir_);
  ASSERT_TRUE(root.ok()) << root.error().message();
  WrittenFiles written;
  std::ofstream(dir_ / "theirs", std::ios::binary) << "theirs";
  for (const std::string name : {"Model.bin", "theirs"}) {
    Result<OutputFile> file = CreateFileIn(*root, name, true, name, 0, &written);
    ASSERT_TRUE(file.ok()) << file.error().message();
    ASSERT_TRUE(file->Write("first").ok());
    ASSERT_TRUE(file->Commit().ok());
  }
  fs::create_hard_link(dir_ / "Model.bin", dir_ / "model.bin");
  for (const std::string name : {"model.bin", "theirs"}) {
    Result<OutputFile> again = CreateFileIn(*root, name, true, name, 0, &written);
    ASSERT_TRUE(again.ok()) << again.error().message();
    ASSERT_TRUE(again->Write("second").ok());
    Status done = again->Commit();
    ASSERT_FALSE(done.ok()) << name;
    EXPECT_EQ(done.error().reason(), ErrorReason::kNameOfAWrittenFile) << done.error().message();
  }
  EXPECT_EQ(Read(dir_ / "model.bin"), "first");
  EXPECT_EQ(fs::hard_link_count(dir_ / "model.bin"), 2u);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Model.bin", "model.bin", "theirs"}));

  // Without the download's files: replaced.
  Result<OutputFile> other = CreateFileIn(*root, "model.bin", true, "model.bin");
  ASSERT_TRUE(other.ok()) << other.error().message();
  ASSERT_TRUE(other->Commit().ok());
  EXPECT_EQ(Read(dir_ / "model.bin"), "");
  EXPECT_EQ(Read(dir_ / "Model.bin"), "first");
}
#endif

}  // namespace
}  // namespace vrex::platform
