// The portable half of process.h: the executable's path as the program started, and the end of
// the process after the partly written files and those kept by RemovedAtExit are gone. The system
// calls are in process_linux.cpp and process_windows.cpp.
#include "client/platform/process.h"

#include <map>
#include <utility>

#include "client/platform/exit_cleanup_internal.h"
#include "client/platform/output_tree.h"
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

// The files RemovedAtExit keeps, by id. Recursive: a thread holding it off may end the process.
std::recursive_mutex g_removed_mutex;
std::map<uint64_t, std::filesystem::path> g_removed;
uint64_t g_last_id = 0;

}  // namespace

RemovedAtExit::RemovedAtExit(std::filesystem::path path) {
  PrepareCleanupOnSignal();
  std::lock_guard lock(g_removed_mutex);
  id_ = ++g_last_id;
  g_removed.emplace(id_, std::move(path));
}

RemovedAtExit::RemovedAtExit(RemovedAtExit&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

RemovedAtExit& RemovedAtExit::operator=(RemovedAtExit&& other) noexcept {
  if (this != &other) {
    Forget();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void RemovedAtExit::Forget() {
  if (id_ == 0) return;
  std::lock_guard lock(g_removed_mutex);
  g_removed.erase(std::exchange(id_, 0));
}

std::unique_lock<std::recursive_mutex> HoldOffExit() {
  return std::unique_lock(g_removed_mutex);
}

void RunExitCleanup() {
  RemovePartialFiles();
  // Kept locked, as the partial files are: the process is ending.
  g_removed_mutex.lock();
  for (const auto& [id, path] : g_removed) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
}

Result<std::filesystem::path> ExecutablePath() {
  return StartPath();
}

void ExitNow(int status) {
  RunExitCleanup();
  process_system::EndProcess(status);
}

}  // namespace vrex::platform
