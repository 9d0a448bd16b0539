#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "client/platform/standard_output.h"

namespace vrex::platform {

Status WriteStandardOutput(std::string_view bytes) {
  std::cout.flush();
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(std::string("write standard output: ") + std::strerror(errno), errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

void SetStandardOutputCodePage(unsigned) {}

}  // namespace vrex::platform
