#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "client/platform/net.h"

namespace vrex::platform {

namespace {

std::string ErrnoText(int err) {
  std::string s = std::strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string JoinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

struct AddrInfoDeleter {
  void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

int Remaining(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

}  // namespace

TcpSocket::~TcpSocket() {
  Close();
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

void TcpSocket::Close() {
  if (handle_ != kInvalid) ::close(static_cast<int>(handle_));
  handle_ = kInvalid;
}

Result<Waker> Waker::Create() {
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return Error("eventfd: " + ErrnoText(errno));
  Waker w;
  w.read_ = fd;
  w.write_ = fd;
  return w;
}

Waker::~Waker() {
  if (read_ >= 0) ::close(static_cast<int>(read_));
  if (write_ >= 0 && write_ != read_) ::close(static_cast<int>(write_));
  read_ = write_ = -1;
}

Waker::Waker(Waker&& other) noexcept : read_(other.read_), write_(other.write_) {
  other.read_ = other.write_ = -1;
}

Waker& Waker::operator=(Waker&& other) noexcept {
  if (this != &other) {
    Waker old(std::move(*this));  // closes what this held
    read_ = other.read_;
    write_ = other.write_;
    other.read_ = other.write_ = -1;
  }
  return *this;
}

void Waker::Wake() const {
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(static_cast<int>(write_), &one, sizeof one);
}

void Waker::Clear() const {
  uint64_t value;
  [[maybe_unused]] ssize_t n = ::read(static_cast<int>(read_), &value, sizeof value);
}

Result<SocketEvents> WaitForSocket(const TcpSocket& socket, bool want_read, bool want_write,
                                   const Waker& waker, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {};
  fds[0].fd = static_cast<int>(socket.handle());
  fds[0].events = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
  fds[1].fd = static_cast<int>(waker.handle());
  fds[1].events = POLLIN;
  int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 1 << 30));
  int n;
  do {
    n = ::poll(fds, 2, ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Error("poll: " + ErrnoText(errno));
  SocketEvents ev;
  ev.readable = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  ev.writable = (fds[0].revents & (POLLOUT | POLLERR)) != 0;
  ev.woken = (fds[1].revents & POLLIN) != 0;
  return ev;
}

Result<TcpSocket> ConnectTcp(const std::string& host, const std::string& port,
                             std::chrono::milliseconds timeout, const Waker& waker) {
  const std::string target = JoinHostPort(host, port);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &raw);
  if (rc != 0) {
    std::string why = rc == EAI_SYSTEM ? ErrnoText(errno) : gai_strerror(rc);
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    return Error("dial tcp: lookup " + host + ": " + why);
  }
  std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
  std::string last = "no address";
  for (addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    int fd =
        ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
    if (fd < 0) {
      last = ErrnoText(errno);
      continue;
    }
    TcpSocket sock(fd);
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) return sock;
    if (errno != EINPROGRESS) {
      last = ErrnoText(errno);
      continue;
    }
    for (;;) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {static_cast<int>(waker.handle()), POLLIN, 0}};
      int n = ::poll(fds, 2, Remaining(deadline));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Error("dial tcp " + target + ": poll: " + ErrnoText(errno));
      if (fds[1].revents & POLLIN) return Error("dial tcp " + target + ": interrupted");
      if (n == 0) return Error("dial tcp " + target + ": i/o timeout");
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err == 0) return sock;
      last = ErrnoText(err);
      break;
    }
  }
  return Error("dial tcp " + target + ": " + last);
}

}  // namespace vrex::platform
