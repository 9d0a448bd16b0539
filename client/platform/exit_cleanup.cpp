// The record of exit_cleanup.h and its removal at the end of the process. Portable: the signals
// that run the removal are set up in interrupt_linux.cpp and interrupt_windows.cpp.
#include "client/platform/exit_cleanup.h"

#include <map>
#include <utility>

#include "client/platform/exit_cleanup_internal.h"

namespace vrex::platform {
namespace {

// The removals, by id (in the order they were recorded). Recursive: a thread holding it off may
// end the process.
std::recursive_mutex g_mutex;
std::map<uint64_t, std::function<void()>> g_removals;  // under g_mutex
uint64_t g_last_id = 0;                                // under g_mutex

}  // namespace

RemovedAtExit::RemovedAtExit(std::filesystem::path path)
    : RemovedAtExit(std::function<void()>([path = std::move(path)] {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
      })) {}

RemovedAtExit::RemovedAtExit(std::function<void()> remove) {
  PrepareCleanupOnSignal();
  std::lock_guard lock(g_mutex);
  id_ = ++g_last_id;
  g_removals.emplace(id_, std::move(remove));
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
  std::lock_guard lock(g_mutex);
  g_removals.erase(std::exchange(id_, 0));
}

void RemovedAtExit::RemoveNow() {
  if (id_ == 0) return;
  std::lock_guard lock(g_mutex);
  auto found = g_removals.find(std::exchange(id_, 0));
  if (found == g_removals.end()) return;
  found->second();
  g_removals.erase(found);
}

std::unique_lock<std::recursive_mutex> HoldOffExit() {
  PrepareCleanupOnSignal();
  return std::unique_lock(g_mutex);
}

void RunExitCleanup() {
  // Kept locked: the process is ending, and nothing may be recorded or forgotten now.
  g_mutex.lock();
  for (auto removal = g_removals.rbegin(); removal != g_removals.rend(); ++removal) {
    removal->second();
  }
}

}  // namespace vrex::platform
