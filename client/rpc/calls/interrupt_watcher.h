#pragma once
// Ctrl-C during a streaming call: the call is given up at once and ends as interrupted instead
// of the silent exit that an unwatched interrupt gives.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "client/base/result.h"
#include "client/platform/interrupt.h"

namespace vrex::rpc {

// One per call, started once the request went out. Its thread waits for whichever comes first:
//  - Ctrl-C: writes a line end to standard output (so that the message that ends the command
//    starts on a fresh line after partial output) and runs `give_up` (the call's cancel and the
//    closing of its connection), so whatever the call waits on returns at once;
//  - Finish() (the call's normal end): runs `close_send` (the call's half-close) and leaves.
class InterruptWatcher {
 public:
  // Errors: the interrupt watch's (no descriptor left for it).
  static Result<std::unique_ptr<InterruptWatcher>> Start(std::string command,
                                                         std::function<void()> close_send,
                                                         std::function<void()> give_up);
  ~InterruptWatcher();  // Finish()
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The done signal: ends the wait and returns once the watcher's thread has finished, so the
  // call's stream and connection may go. Idempotent.
  void Finish();

  // Whether Ctrl-C came; once true, every failure of the call is its consequence.
  bool Interrupted() const { return interrupted_.load(); }
  // "<command> aborted: Interrupted by user", the call's end after Ctrl-C.
  Error InterruptedError() const;

 private:
  InterruptWatcher(platform::InterruptWatch watch, std::string command,
                   std::function<void()> close_send, std::function<void()> give_up);
  void Watch();

  std::string command_;
  std::function<void()> close_send_;
  std::function<void()> give_up_;
  std::atomic<bool> interrupted_{false};
  platform::InterruptWatch watch_;
  std::thread thread_;
};

}  // namespace vrex::rpc
