#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "client/platform/exit_cleanup_internal.h"
#include "client/platform/interrupt.h"
#include "client/platform/process_internal.h"
#include "client/platform/system_error.h"

namespace vrex::platform {
namespace {

// Write ends of the live watches' pipes, stored as fd + 1 so that 0 means a free slot. The signal
// handler only reads these atomics and writes to the pipes, both async-signal-safe.
constexpr int kSlots = 32;
std::atomic<int> g_slots[kSlots];
// Handlers currently running; a watch waits for 0 before closing its pipe.
std::atomic<int> g_in_handler{0};

constexpr char kInterrupted = 'I';
constexpr char kStopped = 'S';

// Write end of the clean-up thread's pipe once it runs, -1 before: the handlers hand it the
// signal that ends the process, so that the removal of this process's files (which takes locks)
// runs on a thread of its own, never inside a handler.
std::atomic<int> g_cleanup_fd{-1};

// Ends the process as `signal` alone would have; async-signal-safe.
[[noreturn]] void EndBySignal(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached
}

// Hands `signal` to the clean-up thread; false when it doesn't run.
bool HandToCleanup(int signal) {
  int fd = g_cleanup_fd.load();
  unsigned char byte = static_cast<unsigned char>(signal);
  return fd >= 0 && ::write(fd, &byte, 1) == 1;
}

// SIGTERM and SIGHUP, once the clean-up thread runs.
void OnEndingSignal(int signal) {
  int saved_errno = errno;
  if (!HandToCleanup(signal)) EndBySignal(signal);
  errno = saved_errno;
}

void CleanUpAndEnd(int read_fd) {
  unsigned char signal = 0;
  while (::read(read_fd, &signal, 1) != 1) {
  }
  RunExitCleanup();
  if (signal == SIGINT) process_system::EndProcess(2);
  EndBySignal(signal);
}

void OnInterrupt(int) {
  int saved_errno = errno;
  g_in_handler.fetch_add(1);
  bool delivered = false;
  for (auto& slot : g_slots) {
    int fd = slot.load() - 1;
    if (fd < 0) continue;
    char byte = kInterrupted;
    if (::write(fd, &byte, 1) == 1 || errno == EAGAIN) delivered = true;
  }
  g_in_handler.fetch_sub(1);
  if (!delivered && !HandToCleanup(SIGINT)) ::_exit(2);
  errno = saved_errno;
}

}  // namespace

void PrepareCleanupOnSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // out of descriptors: the signals end it as before
    std::thread(CleanUpAndEnd, fds[0]).detach();
    g_cleanup_fd.store(fds[1]);
    for (int signal : {SIGTERM, SIGHUP}) {
      struct sigaction action {};
      // A signal ignored when the program started (nohup) stays ignored.
      if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
      action = {};
      action.sa_handler = OnEndingSignal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = SA_RESTART;
      ::sigaction(signal, &action, nullptr);
    }
  });
}

void InstallInterruptHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
  });
}

struct InterruptWatch::State {
  int read_fd = -1;
  int write_fd = -1;
  int slot = -1;
  std::atomic<int> outcome{0};  // 0 pending, else kInterrupted or kStopped
};

InterruptWatch::InterruptWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}
InterruptWatch::InterruptWatch(InterruptWatch&&) noexcept = default;

Result<InterruptWatch> InterruptWatch::Start() {
  InstallInterruptHandler();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    const int error = errno;
    return SystemFail("pipe: " + SystemErrorText(error), error);
  }
  auto state = std::make_unique<State>();
  state->read_fd = fds[0];
  state->write_fd = fds[1];
  // A full pipe already holds an answer; the handler must never block on it.
  ::fcntl(state->write_fd, F_SETFL, ::fcntl(state->write_fd, F_GETFL) | O_NONBLOCK);
  for (int i = 0; i < kSlots; ++i) {
    int expected = 0;
    if (g_slots[i].compare_exchange_strong(expected, state->write_fd + 1)) {
      state->slot = i;
      break;
    }
  }
  if (state->slot < 0) {
    ::close(state->read_fd);
    ::close(state->write_fd);
    return InternalFail("more live interrupt watches than slots");
  }
  return InterruptWatch(std::move(state));
}

InterruptWatch::~InterruptWatch() {
  if (!state_) return;
  g_slots[state_->slot].store(0);
  while (g_in_handler.load() != 0) {
  }
  ::close(state_->read_fd);
  ::close(state_->write_fd);
}

bool InterruptWatch::Wait() {
  int outcome = state_->outcome.load();
  while (outcome == 0) {
    pollfd pfd{state_->read_fd, POLLIN, 0};
    if (::poll(&pfd, 1, -1) < 0) continue;  // EINTR: the handler may just have written
    char byte = 0;
    if (::read(state_->read_fd, &byte, 1) != 1) continue;
    int expected = 0;
    state_->outcome.compare_exchange_strong(expected,
                                            byte == kInterrupted ? kInterrupted : kStopped);
    outcome = state_->outcome.load();
  }
  return outcome == kInterrupted;
}

void InterruptWatch::Stop() {
  char byte = kStopped;
  while (::write(state_->write_fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace vrex::platform
