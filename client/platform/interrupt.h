#pragma once
// Ctrl-C handling. While nothing watches, an interrupt ends the process at once with exit status
// 2 and no message. While an InterruptWatch is alive the process goes on and the interrupt is
// reported to every live watch (on Windows, Ctrl-Break too). Whichever way a signal ends the
// process (Ctrl-C unwatched, SIGTERM, SIGHUP; on Windows the console's close, logoff and shut-down
// events), the files that must not outlive it go first (ExitNow's clean-up, process.h); the
// status stays the one the signal alone gives.
#include <memory>

#include "client/base/result.h"

namespace vrex::platform {

// Installs the process-wide handler; start-up calls it once, a watch makes sure of it too.
void InstallInterruptHandler();

// RAII: interrupts are reported to this object from Start() to destruction.
//
//   Result<InterruptWatch> watch = InterruptWatch::Start();
//   if (!watch) return watch.error();
//   std::thread watcher([&] { if (watch->Wait()) call.Cancel(); });
//   ... stream ...
//   watch->Stop();
//   watcher.join();
class InterruptWatch {
 public:
  // Errors: "pipe: <system text>" when the process is out of descriptors (Linux), and the
  // internal error of more live watches than the handler has room for.
  static Result<InterruptWatch> Start();
  ~InterruptWatch();
  InterruptWatch(InterruptWatch&&) noexcept;
  InterruptWatch& operator=(InterruptWatch&&) = delete;
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // Blocks until an interrupt arrived (true) or Stop() was called (false). The first of the two
  // decides; later calls give the same answer at once.
  bool Wait();
  // Ends a Wait() from another thread. Safe to call more than once.
  void Stop();

 private:
  struct State;
  explicit InterruptWatch(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;  // defined per OS; null once moved from
};

}  // namespace vrex::platform
