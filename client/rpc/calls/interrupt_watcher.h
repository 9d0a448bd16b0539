#pragma once
// Ctrl-C during a streaming call: the call stops at once with a message instead of the silent
// exit that an unwatched interrupt gives.
#include <functional>
#include <string>
#include <thread>

#include "client/platform/interrupt.h"

namespace vrex::rpc {

// One per call, started once the request went out. Its thread waits for whichever comes first:
//  - Ctrl-C: writes a line end to standard output (so that the message starts on a fresh line
//    after partial output), logs "<command> aborted: Interrupted by user" at info level and
//    ends the process with exit status 1. Nothing is sent and nothing is closed first.
//  - Finish() (the call's normal end): runs `close_send` (the call's half-close) and leaves.
// When the process ends otherwise (a fatal line, the self-update) the watcher is still there,
// and Ctrl-C keeps meaning the same until then.
class InterruptWatcher {
 public:
  InterruptWatcher(std::string command, std::function<void()> close_send);
  ~InterruptWatcher();  // Finish()
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The done signal: ends the wait and returns once the watcher's thread has finished, so the
  // call's stream and connection may go. Idempotent.
  void Finish();

 private:
  void Watch();

  std::string command_;
  std::function<void()> close_send_;
  platform::InterruptWatch watch_;
  std::thread thread_;
};

}  // namespace vrex::rpc
