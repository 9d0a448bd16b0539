#include "client/platform/direct_writes_linux.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "client/platform/write_all_linux.h"

namespace vrex::platform {
namespace {

// File systems on a local block device that take direct writes in 4 KiB blocks.
bool LocalDiskFileSystem(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // XFS
    case 0x9123683E:  // Btrfs
    case 0xF2F52010:  // F2FS
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<DirectWrites> DirectWrites::For(int fd, uint64_t expectedSize) {
  if (expectedSize < kMinimumSize || !LocalDiskFileSystem(fd)) return nullptr;
  std::unique_ptr<char, Free> buffer(static_cast<char*>(std::aligned_alloc(kBlock, kBufferSize)));
  if (!buffer) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return nullptr;
  return std::unique_ptr<DirectWrites>(new DirectWrites(std::move(buffer)));
}

int DirectWrites::Write(int fd, std::string_view bytes) {
  if (!direct_) return WriteAll(fd, bytes);
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kBufferSize) {
      used_ = 0;
      if (int err = WriteOut(fd, buffer_.get(), kBufferSize); err != 0) return err;
      // A fallback on the way: the rest goes out as it comes.
      if (!direct_) return WriteAll(fd, bytes);
    }
  }
  return 0;
}

int DirectWrites::Finish(int fd) {
  const size_t whole = direct_ ? used_ / kBlock * kBlock : 0;
  const size_t tail = used_ - whole;
  used_ = 0;
  if (int err = WriteOut(fd, buffer_.get(), whole); err != 0) return err;
  if (direct_) Fallback(fd);
  return WriteAll(fd, std::string_view(buffer_.get() + whole, tail));
}

int DirectWrites::WriteOut(int fd, const char* data, size_t length) {
  while (direct_ && length > 0) {
    ssize_t n = ::write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The device or file system wants another alignment after all.
      if (errno == EINVAL) break;
      return errno;
    }
    data += n;
    length -= static_cast<size_t>(n);
    // A short write that ends inside a block leaves the rest unaligned.
    if (n % static_cast<ssize_t>(kBlock) != 0) break;
  }
  if (length == 0) return 0;
  Fallback(fd);
  return WriteAll(fd, std::string_view(data, length));
}

void DirectWrites::Fallback(int fd) {
  direct_ = false;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_DIRECT);
}

}  // namespace vrex::platform
