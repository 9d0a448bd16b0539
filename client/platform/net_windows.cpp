// Winsock implementation of net.h. The waker is a UDP socket on the loopback address that sends
// itself a byte, so the wait can be a single WSAPoll over two sockets.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <memory>
#include <mutex>

#include "client/platform/net.h"

namespace vrex::platform {

namespace {

void StartWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

std::string SocketErrorText(int err) {
  char* text = nullptr;
  FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string s = text ? text : ("error " + std::to_string(err));
  LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
  if (!s.empty()) s[0] = static_cast<char>(tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string JoinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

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
  if (handle_ != kInvalid) closesocket(static_cast<SOCKET>(handle_));
  handle_ = kInvalid;
}

Result<Waker> Waker::Create() {
  StartWinsock();
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return Error("socket: " + SocketErrorText(WSAGetLastError()));
  sockaddr_in addr = {};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(s, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
    int err = WSAGetLastError();
    closesocket(s);
    return Error("waker: " + SocketErrorText(err));
  }
  u_long nonblocking = 1;
  ioctlsocket(s, FIONBIO, &nonblocking);
  Waker w;
  w.read_ = static_cast<intptr_t>(s);
  w.write_ = w.read_;
  return w;
}

Waker::~Waker() {
  if (read_ != -1) closesocket(static_cast<SOCKET>(read_));
  read_ = write_ = -1;
}

Waker::Waker(Waker&& other) noexcept : read_(other.read_), write_(other.write_) {
  other.read_ = other.write_ = -1;
}

Waker& Waker::operator=(Waker&& other) noexcept {
  if (this != &other) {
    Waker old(std::move(*this));
    read_ = other.read_;
    write_ = other.write_;
    other.read_ = other.write_ = -1;
  }
  return *this;
}

void Waker::Wake() const {
  char b = 1;
  send(static_cast<SOCKET>(write_), &b, 1, 0);
}

void Waker::Clear() const {
  char buf[64];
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
  int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<int64_t>(timeout.count(), 1 << 30));
  int n = WSAPoll(fds, 2, ms);
  if (n == SOCKET_ERROR) return Error("poll: " + SocketErrorText(WSAGetLastError()));
  SocketEvents ev;
  ev.readable = (fds[0].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
  ev.writable = (fds[0].revents & (POLLWRNORM | POLLERR)) != 0;
  ev.woken = (fds[1].revents & POLLRDNORM) != 0;
  return ev;
}

Result<TcpSocket> ConnectTcp(const std::string& host, const std::string& port,
                             std::chrono::milliseconds timeout, const Waker& waker) {
  StartWinsock();
  const std::string target = JoinHostPort(host, port);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* raw = nullptr;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &raw);
  if (rc != 0) return Error("dial tcp: lookup " + host + ": " + SocketErrorText(rc));
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(raw, &freeaddrinfo);
  std::string last = "no address";
  for (addrinfo* ai = list.get(); ai != nullptr; ai = ai->ai_next) {
    SOCKET s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (s == INVALID_SOCKET) {
      last = SocketErrorText(WSAGetLastError());
      continue;
    }
    TcpSocket sock(static_cast<intptr_t>(s));
    u_long nonblocking = 1;
    ioctlsocket(s, FIONBIO, &nonblocking);
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    if (connect(s, ai->ai_addr, static_cast<int>(ai->ai_addrlen)) == 0) return sock;
    if (WSAGetLastError() != WSAEWOULDBLOCK) {
      last = SocketErrorText(WSAGetLastError());
      continue;
    }
    WSAPOLLFD fds[2] = {};
    fds[0].fd = s;
    fds[0].events = POLLWRNORM;
    fds[1].fd = static_cast<SOCKET>(waker.handle());
    fds[1].events = POLLRDNORM;
    int n = WSAPoll(fds, 2, Remaining(deadline));
    if (n == SOCKET_ERROR)
      return Error("dial tcp " + target + ": " + SocketErrorText(WSAGetLastError()));
    if (fds[1].revents & POLLRDNORM) return Error("dial tcp " + target + ": interrupted");
    if (n == 0) return Error("dial tcp " + target + ": i/o timeout");
    int err = 0;
    int len = sizeof err;
    getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    if (err == 0 && (fds[0].revents & POLLWRNORM)) return sock;
    last = SocketErrorText(err);
  }
  return Error("dial tcp " + target + ": " + last);
}

}  // namespace vrex::platform
