#include "client/rpc/calls/interrupt_watcher.h"

#include "client/logger/logger.h"
#include "client/platform/standard_output.h"

namespace vrex::rpc {

Result<std::unique_ptr<InterruptWatcher>> InterruptWatcher::Start(std::string command,
                                                                  std::function<void()> close_send,
                                                                  std::function<void()> give_up) {
  Result<platform::InterruptWatch> watch = platform::InterruptWatch::Start();
  if (!watch) return watch.error();
  return std::unique_ptr<InterruptWatcher>(new InterruptWatcher(
      std::move(*watch), std::move(command), std::move(close_send), std::move(give_up)));
}

InterruptWatcher::InterruptWatcher(platform::InterruptWatch watch, std::string command,
                                   std::function<void()> close_send, std::function<void()> give_up)
    : command_(std::move(command)),
      close_send_(std::move(close_send)),
      give_up_(std::move(give_up)),
      watch_(std::move(watch)) {
  thread_ = std::thread([this] { Watch(); });
}

InterruptWatcher::~InterruptWatcher() {
  Finish();
}

void InterruptWatcher::Finish() {
  watch_.Stop();
  // After the first join the thread is no longer joinable, which makes a second Finish, such as
  // the destructor's, harmless.
  if (thread_.joinable()) thread_.join();
}

Error InterruptWatcher::InterruptedError() const {
  return InterruptedFail(logger::Sprintln(command_, "aborted: Interrupted by user"));
}

void InterruptWatcher::Watch() {
  if (watch_.Wait()) {
    // The line end is the last thing on standard output and the abort line the only one after
    // it: the command's output stops here, whatever the call's threads were about to say.
    interrupted_.store(true);
    logger::HoldAllButClosing();
    (void)platform::WriteStandardOutputAndKeep("\n");
    if (give_up_) give_up_();
    return;
  }
  if (close_send_) close_send_();
}

}  // namespace vrex::rpc
