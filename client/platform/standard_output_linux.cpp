#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>

#include "client/platform/standard_output.h"
#include "client/platform/write_all_linux.h"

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
  if (int error = WriteAll(STDOUT_FILENO, bytes); error != 0) {
    return Fail(std::string("write standard output: ") + std::strerror(error), error);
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

Status WriteStandardError(std::string_view utf8_line) {
  std::cerr.flush();
  std::fflush(stderr);
  if (int error = WriteAll(STDERR_FILENO, utf8_line); error != 0) {
    return Fail(std::string("write standard error: ") + std::strerror(error), error);
  }
  return Ok();
}

void RouteErrorStream() {}

}  // namespace vrex::platform
