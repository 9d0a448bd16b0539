// The portable half of standard_output.h: one writer at a time, and what the C and C++ streams
// still hold goes out first. The writes themselves are in standard_output_linux.cpp and
// standard_output_windows.cpp.
#include "client/platform/standard_output.h"

#include <cstdio>
#include <iostream>
#include <mutex>

#include "client/platform/standard_output_internal.h"

namespace vrex::platform {
namespace {

// Never destroyed, as a thread may keep it until the process ends.
std::mutex& OutputLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

Status FlushAndWrite(std::string_view bytes) {
  std::cout.flush();
  std::fflush(stdout);
  return standard_output_system::WriteOutput(bytes);
}

}  // namespace

Status WriteStandardOutput(std::string_view bytes) {
  std::lock_guard lk(OutputLock());
  return FlushAndWrite(bytes);
}

Status WriteStandardOutputAndKeep(std::string_view bytes) {
  OutputLock().lock();  // not given back
  return FlushAndWrite(bytes);
}

Status WriteStandardError(std::string_view utf8_line) {
  std::cerr.flush();
  std::fflush(stderr);
  return standard_output_system::WriteError(utf8_line);
}

}  // namespace vrex::platform
