// Windows side of Ctrl-C handling; built only on Windows.
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "client/platform/exit_cleanup_internal.h"
#include "client/platform/interrupt.h"
#include "client/platform/process.h"

namespace vrex::platform {

namespace {

struct Outcome {
  std::mutex mutex;
  std::condition_variable changed;
  int outcome = 0;  // 0 pending, 1 interrupted, 2 stopped; guarded by mutex
};

std::mutex g_mutex;
std::vector<Outcome*> g_watches;  // live watches, guarded by g_mutex

// The status a console process ends with when its console goes away (STATUS_CONTROL_C_EXIT).
constexpr int kConsoleGoneStatus = static_cast<int>(0xC000013A);

// Runs on a thread of its own that the system starts for each console event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  // The console closed, or the user logs off or the system shuts down: the system ends the process
  // soon; this process's files go first (ExitNow removes them).
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    ExitNow(kConsoleGoneStatus);
  }
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Like a signal's default action: no clean-up runs while the main thread goes on.
  if (g_watches.empty()) ExitNow(2);
  for (Outcome* watch : g_watches) {
    std::lock_guard<std::mutex> watch_lock(watch->mutex);
    if (watch->outcome == 0) watch->outcome = 1;
    watch->changed.notify_all();
  }
  return TRUE;
}

}  // namespace

struct InterruptWatch::State : Outcome {};

void PrepareCleanupOnSignal() {
  // The console handler runs on a thread of its own already: ExitNow removes the files there.
  InstallInterruptHandler();
}

void InstallInterruptHandler() {
  static std::once_flag once;
  std::call_once(once, [] { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); });
}

InterruptWatch::InterruptWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
InterruptWatch::InterruptWatch(InterruptWatch&&) noexcept = default;

Result<InterruptWatch> InterruptWatch::Start() {
  InstallInterruptHandler();
  auto state = std::make_unique<State>();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_watches.push_back(state.get());
  return InterruptWatch(std::move(state));
}

InterruptWatch::~InterruptWatch() {
  if (!state_) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  g_watches.erase(std::remove(g_watches.begin(), g_watches.end(), state_.get()), g_watches.end());
}

bool InterruptWatch::Wait() {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [this] { return state_->outcome != 0; });
  return state_->outcome == 1;
}

void InterruptWatch::Stop() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->outcome == 0) state_->outcome = 2;
  state_->changed.notify_all();
}

}  // namespace vrex::platform
