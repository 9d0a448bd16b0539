#pragma once
// A thread that runs a blocking call, and a way to know that it really blocks there: for tests of
// "another thread wakes the waiting one", which otherwise pass without waking anything when the
// waiter is slow to start.
//
//   WaitingThread receiver([&] { got = channel.Receive(); });
//   ASSERT_TRUE(receiver.Blocked());
//   channel.Close();
//   receiver.Join();
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace vrex::testing {

class WaitingThread {
 public:
  explicit WaitingThread(std::function<void()> body);
  ~WaitingThread();  // joins
  WaitingThread(const WaitingThread&) = delete;
  WaitingThread& operator=(const WaitingThread&) = delete;

  // True once the thread has entered `body` and stays asleep in the kernel (waiting for a lock, a
  // condition or I/O) over a few looks in a row; false when `body` returned first or the timeout
  // passed.
  bool Blocked(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  void Join();

 private:
  std::atomic<pid_t> tid_{0};  // set just before `body` starts
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace vrex::testing
