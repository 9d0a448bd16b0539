#include "client/platform/direct_writes_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vrex::platform {
namespace {

namespace fs = std::filesystem;

class DirectWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vrex-direct-writes-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A new empty file, as downloads make them.
  int Create(const std::string& name) {
    return ::open((dir_ / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  }

  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // How many pages of the file are in the page cache.
  size_t CachedPages(const std::string& name) {
    const int fd = ::open((dir_ / name).c_str(), O_RDONLY | O_CLOEXEC);
    const size_t size = fs::file_size(dir_ / name);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return SIZE_MAX;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    size_t cached = SIZE_MAX;
    if (::mincore(map, size, resident.data()) == 0) {
      cached = 0;
      for (unsigned char r : resident) cached += r & 1;
    }
    ::munmap(map, size);
    return cached;
  }

  fs::path dir_;
};

struct Free {
  void operator()(char* p) const { std::free(p); }
};

// Pieces as the network hands them over: at a page boundary (where a device takes them as they
// lie) or 16 bytes past one (as in an ordinary heap block), in lengths that fit no block, make
// whole blocks, or leave a few bytes over. Every byte lands where it belongs, and none but the
// last partial block stays in the page cache. Where the temporary directory's file system takes
// no direct writes (tmpfs), there is nothing to check.
TEST_F(DirectWritesTest, EveryByteLandsPastTheCacheWhereverThePiecesLie) {
  const size_t sizes[] = {(16u << 20) + 4097, 21u << 20};
  const size_t pieces[] = {4095, 1u << 20, (1u << 20) + 3, 5u << 20};
  constexpr size_t kPage = 4096;
  std::unique_ptr<char, Free> storage(
      static_cast<char*>(std::aligned_alloc(kPage, (22u << 20) + kPage)));
  ASSERT_NE(storage, nullptr);
  std::mt19937 random(7);
  for (size_t size : sizes) {
    for (size_t shift : {0, 16}) {
      const std::string_view content(storage.get() + shift, size);
      for (size_t i = 0; i < size; i++) storage.get()[shift + i] = static_cast<char>(random());
      for (size_t piece : pieces) {
        SCOPED_TRACE(std::to_string(size) + " bytes in pieces of " + std::to_string(piece) +
                     " from " + std::to_string(shift) + " bytes past a page");
        const std::string name =
            "f" + std::to_string(size) + "-" + std::to_string(piece) + "-" + std::to_string(shift);
        const int fd = Create(name);
        ASSERT_GE(fd, 0);
        std::unique_ptr<DirectWrites> direct = DirectWrites::For(fd, size);
        if (!direct) {
          ::close(fd);
          GTEST_SKIP() << dir_ << " takes no direct writes";
        }
        for (size_t at = 0; at < size; at += piece) {
          ASSERT_EQ(direct->Write(fd, content.substr(at, piece)), 0);
        }
        ASSERT_EQ(direct->Finish(fd), 0);
        ASSERT_EQ(::close(fd), 0);
        EXPECT_LE(CachedPages(name), 1u);
        EXPECT_TRUE(Read(name) == content);
        fs::remove(dir_ / name);
      }
    }
  }
}

// The usual temporary directory's file system (ext4) takes direct writes for large files only.
TEST_F(DirectWritesTest, OnlyLargeFilesOnALocalDiskGoPastTheCache) {
  struct statfs st {};
  ASSERT_EQ(::statfs(dir_.c_str(), &st), 0);
  if (st.f_type != 0xEF53) GTEST_SKIP() << dir_ << " is not on ext4";
  const int small = Create("small");
  const int large = Create("large");
  ASSERT_GE(small, 0);
  ASSERT_GE(large, 0);
  EXPECT_EQ(DirectWrites::For(small, DirectWrites::kMinimumSize - 1), nullptr);
  EXPECT_EQ(::fcntl(small, F_GETFL) & O_DIRECT, 0);
  EXPECT_NE(DirectWrites::For(large, DirectWrites::kMinimumSize), nullptr);
  EXPECT_NE(::fcntl(large, F_GETFL) & O_DIRECT, 0);
  ::close(small);
  ::close(large);
}

}  // namespace
}  // namespace vrex::platform
