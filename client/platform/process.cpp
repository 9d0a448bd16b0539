// The portable half of process.h: the executable's path as the program started, and the end of
// the process after the files kept by RemovedAtExit (exit_cleanup.h) are gone. The system
// calls are in process_linux.cpp and process_windows.cpp.
#include "client/platform/process.h"

#include "client/platform/exit_cleanup_internal.h"
#include "client/platform/process_internal.h"

namespace vrex::platform {
namespace {

Result<std::filesystem::path> ReadExecutablePath() {
  Result<std::filesystem::path> running = process_system::RunningExecutable();
  if (!running) return running.error();
  std::error_code ec;
  auto canonical = std::filesystem::canonical(*running, ec);
  if (ec) return Fail("executable path: " + ec.message());
  return canonical;
}

// Taken once, as the program starts: a self-update moves the running file aside (Linux's
// /proc/self/exe follows it; on Windows the name then names no file), yet the path to replace
// stays the one the program started from.
const Result<std::filesystem::path>& StartPath() {
  static const Result<std::filesystem::path> path = ReadExecutablePath();
  return path;
}
[[maybe_unused]] const bool g_start_path_taken = StartPath().ok();

}  // namespace

Result<std::filesystem::path> ExecutablePath() {
  return StartPath();
}

void ExitNow(int status) {
  RunExitCleanup();
  process_system::EndProcess(status);
}

}  // namespace vrex::platform
