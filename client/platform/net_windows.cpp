// Winsock implementation of net.h. The waker is a UDP socket on the loopback address that sends
// itself a byte, so the wait can be a single WSAPoll over two sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "client/base/host_port.h"
#include "client/platform/net.h"
#include "client/platform/net_internal.h"
#include "client/platform/system_error.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {

using net_system::Remaining;

namespace {

// Winsock must be started before its first call on any path, so Waker::Create, TryConnect and
// ResolveTcp each begin with this. call_once lets threads arrive together: one starts it and the
// others wait until it has finished.
void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

}  // namespace

void TcpSocket::Close() {
  if (handle_ != kInvalid) closesocket(static_cast<SOCKET>(handle_));
  handle_ = kInvalid;
}

Result<Waker> Waker::Create() {
  StartWinsock();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return Error("socket: " + SystemErrorText(WSAGetLastError()));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    // Read before closesocket, which may set an error of its own.
    int err = WSAGetLastError();
    closesocket(s);
    return Error("waker: " + SystemErrorText(err));
  }
  // Clear reads until nothing is left; on a blocking socket its last recv would never return.
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  Waker w;
  w.read_ = static_cast<intptr_t>(s);
  w.write_ = w.read_;
  return w;
}

Waker::~Waker() {
  // Both fields hold the same socket, so it is closed through one of them only.
  if (read_ != -1) closesocket(static_cast<SOCKET>(read_));
  read_ = write_ = -1;
}

void Waker::Wake() const {
  char b = 1;
  send(static_cast<SOCKET>(write_), &b, 1, 0);
}

void Waker::Clear() const {
  char buf[64];
  // Unlike a counter, the socket queues a datagram for each wake. After three wakes, three calls
  // return 1 and the fourth fails because the queue is empty, which ends the loop.
  while (recv(static_cast<SOCKET>(read_), buf, sizeof buf, 0) > 0) {
  }
}

Result<SocketEvents> WaitForSocket(const TcpSocket& socket, bool want_read, bool want_write,
                                   const Waker& waker, std::chrono::milliseconds timeout) {
  WSAPOLLFD fds[2] = {};
  fds[0].fd = static_cast<SOCKET>(socket.handle());
  fds[0].events = static_cast<SHORT>((want_read ? POLLRDNORM : 0) | (want_write ? POLLWRNORM : 0));
  fds[1].fd = static_cast<SOCKET>(waker.handle());
  fds[1].events = POLLRDNORM;
  // A negative timeout waits without limit; a long one is cut to 1 << 30 ms, about 12 days, to fit
  // the int.
  int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 1 << 30));
  int n = WSAPoll(fds, 2, ms);
  if (n == SOCKET_ERROR) return Error("poll: " + SystemErrorText(WSAGetLastError()));
  SocketEvents ev;
  // A hang-up or an error counts as readable, asked for or not, so that the caller's next read
  // finds out which it is.
  ev.readable = (fds[0].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
  ev.writable = (fds[0].revents & (POLLWRNORM | POLLERR)) != 0;
  ev.woken = (fds[1].revents & POLLRDNORM) != 0;
  return ev;
}

namespace {

// One name lookup, shared by the thread that runs it and the caller waiting for it: whoever
// lets go last frees it, so a caller that gives up leaves nothing behind but a thread that ends
// when the resolver does.
struct Lookup {
  ~Lookup() {
    if (list != nullptr) FreeAddrInfoW(list);
  }
  std::wstring host;
  std::wstring port;
  std::mutex mu;
  // Signalled under `mu` once the result is in. The waiter tests `finished` as well, since a
  // condition variable can wake without cause and does not remember a signal sent before the wait.
  std::condition_variable done;
  bool finished = false;
  int rc = 0;
  ADDRINFOW* list = nullptr;
};

ADDRINFOW Hints(int flags) {
  ADDRINFOW hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

std::vector<TcpAddress> AddressesOf(const ADDRINFOW* list) {
  std::vector<TcpAddress> out;
  for (const ADDRINFOW* ai = list; ai != nullptr; ai = ai->ai_next) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getnameinfo(ai->ai_addr, static_cast<socklen_t>(ai->ai_addrlen), host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
      continue;
    }
    // Keeps the resolver's order. The raw bytes are a copy of the sockaddr, still valid after the
    // list is freed.
    out.push_back(
        TcpAddress{JoinHostPort(host, port),
                   std::string(reinterpret_cast<const char*>(ai->ai_addr), ai->ai_addrlen)});
  }
  return out;
}

// Looks without waiting (timeout 0) and leaves the byte queued, so the waker stays signalled for
// later waits until Clear.
bool Woken(const Waker& waker) {
  WSAPOLLFD fd = {};
  fd.fd = static_cast<SOCKET>(waker.handle());
  fd.events = POLLRDNORM;
  return WSAPoll(&fd, 1, 0) == 1 && (fd.revents & POLLRDNORM) != 0;
}

}  // namespace

std::string net_system::TryConnect(const TcpAddress& address, TcpSocket& out, Deadline until,
                                   const Waker& waker, bool* interrupted) {
  StartWinsock();
  const auto* sa = reinterpret_cast<const sockaddr*>(address.raw.data());
  SOCKET s = socket(sa->sa_family, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return SystemErrorText(WSAGetLastError());
  // Owns the socket from here, so an early return closes it; only success moves it to `out`.
  TcpSocket sock(static_cast<intptr_t>(s));
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  BOOL one = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  if (connect(s, sa, static_cast<int>(address.raw.size())) != 0) {
    // WSAEWOULDBLOCK is the usual answer of a non-blocking connect: the attempt goes on and is
    // waited for below. Other errors are final.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return SystemErrorText(WSAGetLastError());
    WSAPOLLFD fds[2] = {};
    fds[0].fd = s;
    fds[0].events = POLLWRNORM;
    fds[1].fd = static_cast<SOCKET>(waker.handle());
    fds[1].events = POLLRDNORM;
    int n = WSAPoll(fds, 2, Remaining(until));
    if (n == SOCKET_ERROR) return SystemErrorText(WSAGetLastError());
    // Tested before the outcome of the connect, so a wake wins when both arrive together.
    // `*interrupted` is written only here; the caller sets its starting value.
    if (fds[1].revents & POLLRDNORM) {
      *interrupted = true;
      return "interrupted";
    }
    if (n == 0) return "i/o timeout";
    int err = 0;
    int len = sizeof err;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    if (err != 0 || !(fds[0].revents & POLLWRNORM)) return SystemErrorText(err);
  }
  out = std::move(sock);
  return {};
}

Result<std::vector<TcpAddress>> ResolveTcp(const std::string& host, const std::string& port,
                                           Deadline deadline, const Waker& waker) {
  StartWinsock();
  // An IP literal needs no lookup and no thread.
  ADDRINFOW hints = Hints(AI_NUMERICHOST);
  ADDRINFOW* raw = nullptr;
  // Only the host must be numeric here. A name fails without a query, and the lookup moves to the
  // thread below.
  if (GetAddrInfoW(Wide(host).c_str(), Wide(port).c_str(), &hints, &raw) == 0) {
    std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> list(raw, &FreeAddrInfoW);
    return AddressesOf(list.get());
  }

  auto lookup = std::make_shared<Lookup>();
  lookup->host = Wide(host);
  lookup->port = Wide(port);
  try {
    // GetAddrInfoW blocks and takes no deadline, so it runs on a detached thread. The captured
    // shared_ptr keeps the Lookup alive if the caller returns first.
    std::thread([lookup] {
      ADDRINFOW hints = Hints(0);
      ADDRINFOW* raw = nullptr;
      int rc = GetAddrInfoW(lookup->host.c_str(), lookup->port.c_str(), &hints, &raw);
      // Held to the end of the lambda, and released before the captured pointer is dropped, so the
      // mutex still exists when it is unlocked.
      std::lock_guard lk(lookup->mu);
      lookup->finished = true;
      lookup->rc = rc;
      lookup->list = raw;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return Error("dial tcp: lookup " + host + ": " + e.what());
  }

  // The waker is a socket and the answer a condition: look at both every few milliseconds.
  std::unique_lock lk(lookup->mu);
  for (;;) {
    // Tested before the waker and the deadline, so an answer already there is used even if either
    // has come too.
    if (lookup->finished) break;
    if (Woken(waker)) return Error("dial tcp: lookup " + host + ": interrupted");
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return Error("dial tcp: lookup " + host + ": i/o timeout");
    // Waiting releases the mutex, which lets the thread store its result. With 5 ms left it waits
    // 5, otherwise up to 20, so a wake is noticed after about 20 ms at most. The parentheses keep
    // a `min` macro from expanding.
    lookup->done.wait_until(lk, (std::min)(deadline, now + std::chrono::milliseconds(20)));
  }
  if (lookup->rc != 0) {
    // GetAddrInfoW returns a Winsock error code, so the usual system text fits and no separate
    // table is needed.
    return Error("dial tcp: lookup " + host + ": " + SystemErrorText(lookup->rc));
  }
  auto addresses = AddressesOf(lookup->list);
  if (addresses.empty()) return Error("dial tcp: lookup " + host + ": no such host");
  return addresses;
}

// Winsock has no SIGPIPE: a write to a reset connection fails with WSAECONNRESET.
void ShieldThreadFromBrokenPipe() {}

// Winsock keeps its last error per thread and apart from errno, so ask on the thread whose call
// failed, before its next socket call.
int LastSocketError() {
  return WSAGetLastError();
}

void ClearLastSocketError() {
  WSASetLastError(0);
}

}  // namespace vrex::platform
