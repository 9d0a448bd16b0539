#include "client/platform/direct_writes_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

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

struct Alignment {
  size_t memory;  // of a direct write's address
  size_t unit;    // of its file offset and length
};

// What direct writes to `fd` need, as its file system tells (Linux 6.1 on); std::nullopt when
// this file takes none (or the values make no sense here). Where the system doesn't tell, whole
// pages, which every device of the file systems above takes.
std::optional<Alignment> AlignmentOf(int fd) {
  Alignment a{DirectWrites::kBlock, DirectWrites::kBlock};
#ifdef STATX_DIOALIGN
  struct statx st {};
  if (::statx(fd, "", AT_EMPTY_PATH, STATX_DIOALIGN, &st) == 0 &&
      (st.stx_mask & STATX_DIOALIGN) != 0) {
    if (st.stx_dio_offset_align == 0) return std::nullopt;
    a = {std::max<size_t>(st.stx_dio_mem_align, 1), st.stx_dio_offset_align};
  }
#endif
  if (!std::has_single_bit(a.memory) || !std::has_single_bit(a.unit) ||
      a.memory > DirectWrites::kBufferSize || a.unit > DirectWrites::kBufferSize) {
    return std::nullopt;
  }
  return a;
}

}  // namespace

std::unique_ptr<DirectWrites> DirectWrites::For(int fd, uint64_t expectedSize) {
  if (expectedSize < kMinimumSize || !LocalDiskFileSystem(fd)) return nullptr;
  const std::optional<Alignment> alignment = AlignmentOf(fd);
  if (!alignment) return nullptr;
  const size_t bufferAlign = std::max({kBlock, alignment->memory, alignment->unit});
  std::unique_ptr<char, Free> buffer(
      static_cast<char*>(std::aligned_alloc(bufferAlign, kBufferSize)));
  if (!buffer) return nullptr;
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_DIRECT) != 0) return nullptr;
  return std::unique_ptr<DirectWrites>(
      new DirectWrites(std::move(buffer), alignment->memory, alignment->unit));
}

bool DirectWrites::Aligned(const char* data) const {
  return (reinterpret_cast<uintptr_t>(data) & (memoryAlign_ - 1)) == 0;
}

int DirectWrites::Write(int fd, std::string_view bytes) {
  while (direct_ && !bytes.empty()) {
    // At a whole unit of the file, bytes the device takes where they lie need no copy.
    if (used_ == 0 && Aligned(bytes.data()) && bytes.size() >= unit_) {
      const size_t whole = bytes.size() / unit_ * unit_;
      if (int err = WriteOut(fd, bytes.data(), whole); err != 0) return err;
      bytes.remove_prefix(whole);
      continue;
    }
    const size_t n = std::min(bytes.size(), kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    if (used_ == kBufferSize) {
      used_ = 0;
      if (int err = WriteOut(fd, buffer_.get(), kBufferSize); err != 0) return err;
    }
  }
  // After a fallback the rest goes out as it comes.
  return WriteAll(fd, bytes);
}

int DirectWrites::Finish(int fd) {
  const size_t whole = direct_ ? used_ / unit_ * unit_ : 0;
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
    if (n % static_cast<ssize_t>(unit_) != 0) break;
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
