/*
 * Connects TCP sockets, resolves names and waits for socket events, with an eventfd as the waker.
 * The waits poll two descriptors, the one of interest and the waker's, so another thread can end
 * them early. ResolveTcp turns a host and port into addresses whose raw bytes TryConnect hands to
 * connect unchanged. None of these waits consumes a wake: it keeps ending them until Clear is
 * called.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "client/base/host_port.h"
#include "client/platform/net.h"
#include "client/platform/net_internal.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

using net_system::Remaining;

namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* p) const { freeaddrinfo(p); }
};

}  // namespace

void TcpSocket::Close() {
  if (handle_ != kInvalid) ::close(static_cast<int>(handle_));
  handle_ = kInvalid;
}

Result<Waker> Waker::Create() {
  int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return Error("eventfd: " + SystemErrorText(errno));
  Waker w;
  w.read_ = fd;
  w.write_ = fd;
  return w;
}

Waker::~Waker() {
  if (read_ >= 0) ::close(static_cast<int>(read_));
  // Create stores one eventfd in both fields, so without the comparison the same descriptor would
  // be closed twice.
  if (write_ >= 0 && write_ != read_) ::close(static_cast<int>(write_));
  read_ = write_ = -1;
}

void Waker::Wake() const {
  // An eventfd write carries an eight-byte integer that is added to the counter; a count above
  // zero makes the descriptor readable.
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(static_cast<int>(write_), &one, sizeof one);
}

void Waker::Clear() const {
  uint64_t value;
  // One read takes the whole counter and sets it to zero: after three wakes it gives 3 and the
  // waker is quiet again. With no wake pending it fails at once, since the descriptor is
  // non-blocking.
  [[maybe_unused]] ssize_t n = ::read(static_cast<int>(read_), &value, sizeof value);
}

Result<SocketEvents> WaitForSocket(const TcpSocket& socket, bool want_read, bool want_write,
                                   const Waker& waker, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {};
  fds[0].fd = static_cast<int>(socket.handle());
  fds[0].events = static_cast<short>((want_read ? POLLIN : 0) | (want_write ? POLLOUT : 0));
  fds[1].fd = static_cast<int>(waker.handle());
  fds[1].events = POLLIN;
  // A negative timeout waits without limit; a long one is cut to 1 << 30 ms, about 12 days, to fit
  // poll's int.
  int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 1 << 30));
  int n;
  do {
    n = ::poll(fds, 2, ms);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Error("poll: " + SystemErrorText(errno));
  SocketEvents ev;
  // poll reports POLLHUP and POLLERR unasked, so this can be set without want_read; a read then
  // meets the end or the error.
  ev.readable = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  ev.writable = (fds[0].revents & (POLLOUT | POLLERR)) != 0;
  ev.woken = (fds[1].revents & POLLIN) != 0;
  return ev;
}

namespace {

// One name lookup, shared by the thread that runs it and the caller waiting for it: whoever
// lets go last frees it, so a caller that gives up leaves nothing behind but a thread that ends
// when the resolver does.
struct Lookup {
  // A constructor cannot return the failure, so ResolveTcp checks `done` before it starts the
  // thread.
  Lookup() : done(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~Lookup() {
    if (done >= 0) ::close(done);
    if (list != nullptr) ::freeaddrinfo(list);
  }
  Lookup(const Lookup&) = delete;
  Lookup& operator=(const Lookup&) = delete;

  const int done;  // readable once the answer is in
  std::string host;
  std::string port;
  // Guards the result fields below. The host and port are set before the thread starts and only
  // read after that.
  std::mutex mu;
  bool finished = false;
  int rc = 0;
  int err = 0;  // errno for EAI_SYSTEM
  addrinfo* list = nullptr;
};

addrinfo Hints(int flags) {
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver could list the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

std::vector<TcpAddress> AddressesOf(const addrinfo* list) {
  std::vector<TcpAddress> out;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, port, sizeof port,
                      NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
      continue;
    }
    // The sockaddr is copied byte for byte, so it outlives the list and TryConnect can cast it
    // back.
    out.push_back(
        TcpAddress{JoinHostPort(host, port),
                   std::string(reinterpret_cast<const char*>(ai->ai_addr), ai->ai_addrlen)});
  }
  return out;
}

// `err` is handed over because errno is kept per thread, and the lookup ran on another one.
Error LookupError(const std::string& host, int rc, int err) {
  const std::string why =
      rc == EAI_SYSTEM ? SystemErrorText(err) : ShownErrorText(gai_strerror(rc));
  return Error("dial tcp: lookup " + host + ": " + why);
}

}  // namespace

std::string net_system::TryConnect(const TcpAddress& address, TcpSocket& out, Deadline until,
                                   const Waker& waker, bool* interrupted) {
  const auto* sa = reinterpret_cast<const sockaddr*>(address.raw.data());
  int fd = ::socket(sa->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemErrorText(errno);
  // From here `sock` owns the descriptor: an early return closes it, and only success moves it to
  // `out`.
  TcpSocket sock(fd);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, sa, static_cast<socklen_t>(address.raw.size())) != 0) {
    if (errno != EINPROGRESS) return SystemErrorText(errno);
    for (;;) {
      pollfd fds[2] = {{fd, POLLOUT, 0}, {static_cast<int>(waker.handle()), POLLIN, 0}};
      // The time left is worked out anew on each turn, so a signal does not lengthen the wait.
      int n = ::poll(fds, 2, Remaining(until));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return "poll: " + SystemErrorText(errno);
      // Looked at first, so a wake wins over a connection made at the same moment.
      if (fds[1].revents & POLLIN) {
        *interrupted = true;
        return "interrupted";
      }
      if (n == 0) return "i/o timeout";
      // A failed connect makes the socket writable too. SO_ERROR tells them apart: 0 once
      // connected, ECONNREFUSED for a refused port.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err != 0) return SystemErrorText(err);
      break;
    }
  }
  out = std::move(sock);
  return {};
}

Result<std::vector<TcpAddress>> ResolveTcp(const std::string& host, const std::string& port,
                                           Deadline deadline, const Waker& waker) {
  // An IP literal needs no lookup and no thread.
  addrinfo hints = Hints(AI_NUMERICHOST | AI_NUMERICSERV);
  addrinfo* raw = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &raw) == 0) {
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(raw);
    return AddressesOf(list.get());
  }

  auto lookup = std::make_shared<Lookup>();
  if (lookup->done < 0) return Error("dial tcp: lookup " + host + ": " + SystemErrorText(errno));
  lookup->host = host;
  lookup->port = port;
  try {
    // getaddrinfo cannot be cancelled, so the thread is detached, and its own shared_ptr keeps the
    // Lookup alive after the caller has given up.
    std::thread([lookup] {
      addrinfo hints = Hints(0);
      addrinfo* raw = nullptr;
      int rc = ::getaddrinfo(lookup->host.c_str(), lookup->port.c_str(), &hints, &raw);
      // Taken at once, before a later call on this thread can change it.
      int err = errno;
      {
        std::lock_guard lk(lookup->mu);
        lookup->finished = true;
        lookup->rc = rc;
        lookup->err = err;
        lookup->list = raw;
      }
      // Signalled only after the result is stored and the mutex released, so a caller woken by it
      // finds the answer complete.
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(lookup->done, &one, sizeof one);
    }).detach();
  } catch (const std::system_error& e) {
    return Error("dial tcp: lookup " + host + ": " + e.what());
  }

  for (;;) {
    pollfd fds[2] = {{lookup->done, POLLIN, 0}, {static_cast<int>(waker.handle()), POLLIN, 0}};
    int n = ::poll(fds, 2, Remaining(deadline));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error("dial tcp: lookup " + host + ": poll: " + SystemErrorText(errno));
    if (fds[1].revents & POLLIN) return Error("dial tcp: lookup " + host + ": interrupted");
    if (n == 0) return Error("dial tcp: lookup " + host + ": i/o timeout");
    if (fds[0].revents & POLLIN) break;
  }
  std::lock_guard lk(lookup->mu);
  if (lookup->rc != 0) return LookupError(host, lookup->rc, lookup->err);
  auto addresses = AddressesOf(lookup->list);
  if (addresses.empty()) return Error("dial tcp: lookup " + host + ": no such host");
  return addresses;
}

void ShieldThreadFromBrokenPipe() {
  // Blocked, the signal a write to a reset connection raises stays pending on this thread and
  // goes with it; the write itself fails with EPIPE.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// Call it right after the failing call, on the same thread, before another call changes errno.
int LastSocketError() {
  return errno;
}

void ClearLastSocketError() {
  errno = 0;
}

}  // namespace vrex::platform
