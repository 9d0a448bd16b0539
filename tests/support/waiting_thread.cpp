#include "tests/support/waiting_thread.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace vrex::testing {
namespace {

// The state letter of thread `tid` of this process ("R" running, "S" or "D" asleep, ...).
char ThreadState(pid_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "<tid> (<name>) <state> ...": the name may hold anything, so look after its last ')'.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

}  // namespace

WaitingThread::WaitingThread(std::function<void()> body)
    : thread_([this, body = std::move(body)] {
        tid_.store(::gettid());
        body();
        done_.store(true);
      }) {}

WaitingThread::~WaitingThread() {
  Join();
}

void WaitingThread::Join() {
  if (thread_.joinable()) thread_.join();
}

bool WaitingThread::Blocked(std::chrono::milliseconds timeout) const {
  // A short sleep on a busy lock looks the same for a moment; a real wait lasts.
  constexpr int kLooksInARow = 3;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int asleep = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done_.load()) return false;
    const pid_t tid = tid_.load();
    const char state = tid == 0 ? 'R' : ThreadState(tid);
    asleep = state == 'S' || state == 'D' ? asleep + 1 : 0;
    if (asleep >= kLooksInARow && !done_.load()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace vrex::testing
