#pragma once
// Writes of a large new file that bypass the page cache (O_DIRECT) on local disk file systems: the
// bytes go from an aligned buffer of our own straight to the device, so a download of gigabytes
// neither pays the copy into the cache nor pushes everything else out of it. Whatever the system
// refuses (the file system, the alignment) falls back to ordinary writes for the rest of the file.
// Network file systems keep ordinary writes: there every direct write would wait for the server.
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
  // The device's transfers: offsets and lengths in whole blocks, gathered into large writes.
  static constexpr size_t kBlock = 4096;
  static constexpr size_t kBufferSize = 4u << 20;

  // Direct writes for the open, empty file `fd` when `expectedSize` makes them worth it and its
  // file system takes them; nullptr otherwise (write as usual).
  static std::unique_ptr<DirectWrites> For(int fd, uint64_t expectedSize);

  // Takes `bytes`, writing whole buffers as they fill. 0, or the errno of a failed write.
  int Write(int fd, std::string_view bytes);
  // Writes what is still buffered: the whole blocks directly, the tail through the cache. 0, or
  // the errno of a failed write. Nothing may be written after it.
  int Finish(int fd);

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  explicit DirectWrites(std::unique_ptr<char, Free> buffer) : buffer_(std::move(buffer)) {}

  // Writes `length` bytes of the buffer (whole blocks while direct).
  int WriteOut(int fd, const char* data, size_t length);
  // Back to ordinary writes for the rest of the file.
  void Fallback(int fd);

  std::unique_ptr<char, Free> buffer_;
  size_t used_ = 0;
  bool direct_ = true;
};

}  // namespace vrex::platform
