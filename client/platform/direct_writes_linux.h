#pragma once
// Writes of a large new file that bypass the page cache (O_DIRECT) on local disk file systems: the
// bytes go straight to the device, so a download of gigabytes neither pays the copy into the cache
// nor pushes everything else out of it. Bytes that lie where the device can take them (an address
// the device's alignment allows, at a whole unit of the file) are written where they lie; the
// rest is gathered in an aligned buffer of our own. Whatever the system refuses (the file system,
// the alignment) falls back to ordinary writes for the rest of the file. Network file systems
// keep ordinary writes: there every direct write would wait for the server.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace vrex::platform {

class DirectWrites {
 public:
  // Files from this size on are written directly.
  static constexpr uint64_t kMinimumSize = 16u << 20;
  // The alignment of addresses, file offsets and lengths where the system does not tell its own.
  static constexpr size_t kBlock = 4096;
  // Pieces that can't be written where they lie are gathered into writes of this size.
  static constexpr size_t kBufferSize = 4u << 20;

  // Direct writes for the open, empty file `fd` when `expectedSize` makes them worth it and its
  // file system takes them; nullptr otherwise (write as usual).
  static std::unique_ptr<DirectWrites> For(int fd, uint64_t expectedSize);

  // Takes `bytes`, writing whole units where they lie when their address allows, otherwise
  // whole buffers as they fill. 0, or the errno of a failed write.
  int Write(int fd, std::string_view bytes);
  // Writes what is still buffered: the whole units directly, the tail through the cache. 0, or
  // the errno of a failed write. Nothing may be written after it.
  int Finish(int fd);

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  // `memoryAlign`: what a direct write's address must be a multiple of; `unit`: what its file
  // offset and length must be multiples of (both powers of two, `unit` dividing kBufferSize).
  DirectWrites(std::unique_ptr<char, Free> buffer, size_t memoryAlign, size_t unit)
      : buffer_(std::move(buffer)), memoryAlign_(memoryAlign), unit_(unit) {}

  // Whether the device takes bytes at `data` as they lie.
  bool Aligned(const char* data) const;
  // Writes `length` bytes at `data` (whole units while direct).
  int WriteOut(int fd, const char* data, size_t length);
  // Back to ordinary writes for the rest of the file.
  void Fallback(int fd);

  std::unique_ptr<char, Free> buffer_;
  const size_t memoryAlign_;
  const size_t unit_;
  size_t used_ = 0;
  bool direct_ = true;
};

}  // namespace vrex::platform
