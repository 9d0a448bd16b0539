#include <windows.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "client/platform/standard_output.h"

namespace vrex::platform {

// WriteFile passes the bytes to the console as they are, in the console's code page: that is
// what the CP949 conversion prepares them for.
namespace {

// One writer at a time; never destroyed, as a thread may keep it until the process ends.
std::mutex& OutputLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

Status Write(std::string_view bytes) {
  std::cout.flush();
  std::fflush(stdout);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    return Fail("write standard output: no standard output handle");
  }
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr)) {
      DWORD error = ::GetLastError();
      return Fail("write standard output: error " + std::to_string(error), static_cast<int>(error));
    }
    bytes.remove_prefix(written);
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

}  // namespace vrex::platform
