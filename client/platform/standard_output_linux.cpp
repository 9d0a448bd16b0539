#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "client/platform/standard_output.h"

namespace vrex::platform {

namespace {

// One writer at a time; never destroyed, as a thread may keep it until the process ends.
std::mutex& OutputLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

Status Write(std::string_view bytes) {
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

}  // namespace

Status WriteStandardOutput(std::string_view bytes) {
  std::lock_guard lk(OutputLock());
  return Write(bytes);
}

Status WriteStandardOutputAndKeep(std::string_view bytes) {
  OutputLock().lock();  // not given back
  return Write(bytes);
}

void SetStandardOutputCodePage(unsigned) {}

}  // namespace vrex::platform
