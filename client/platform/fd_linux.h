#pragma once
// A descriptor owned by one scope, for the Linux side of the OS layer.
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vrex::platform {

// Closed on every path out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes what it holds and takes `fd` instead.
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }
  // Closes now: 0, or the errno of a failing close (it may report a lost write).
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return (rc != 0 && errno != EINTR) ? errno : 0;
  }

 private:
  int fd_;
};

}  // namespace vrex::platform
