#pragma once
// When the progress task logs its next line: every interval of real time, or whenever a test
// says so.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace vrex::rpc::transfer {

class ProgressBeat {
 public:
  virtual ~ProgressBeat() = default;
  // Waits for the next beat: true then; false once stopped, also when a beat was due as well.
  virtual bool Wait() = 0;
  // Ends every Wait, also one still to come. Idempotent.
  virtual void Stop() = 0;
};

// A beat every `interval`, counted from the end of the previous Wait.
class IntervalBeat final : public ProgressBeat {
 public:
  explicit IntervalBeat(std::chrono::milliseconds interval) : interval_(interval) {}

  bool Wait() override {
    std::unique_lock lock(mutex_);
    return !stop_signal_.wait_for(lock, interval_, [&] { return stopping_; });
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_signal_.notify_all();
  }

 private:
  const std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
};

}  // namespace vrex::rpc::transfer
