#include "client/rpc/calls/interrupt_watcher.h"

#include "client/logger/logger.h"
#include "client/platform/standard_output.h"

namespace vrex::rpc {

InterruptWatcher::InterruptWatcher(std::string command, std::function<void()> close_send)
    : command_(std::move(command)), close_send_(std::move(close_send)) {
  thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  Finish();
}

void InterruptWatcher::Finish() {
  watch_.Stop();
  if (thread_.joinable()) thread_.join();
}

void InterruptWatcher::Watch() {
  if (watch_.Wait()) {
    // The line end is the last thing on standard output: the command's output stops here.
    (void)platform::WriteStandardOutputAndKeep("\n");
    logger::Infoln(command_, "aborted: Interrupted by user");
    logger::Exit(1);
  }
  if (close_send_) close_send_();
}

}  // namespace vrex::rpc
