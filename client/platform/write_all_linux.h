#pragma once
// Writing a whole buffer to a descriptor, for the Linux side of the OS layer.
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace vrex::platform {

// Writes all of `bytes` to `fd`, going on after interrupted and short writes: 0, or the errno of
// the write that failed.
inline int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace vrex::platform
