// Winsock implementation of socket_io.h. Winsock raises no SIGPIPE, so send needs no flag.
#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <string>

#include "client/platform/socket_io.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

namespace {

// Winsock takes lengths as int. A size of 3 GiB would turn negative in a plain cast; here it
// becomes 2147483647, and the rest is left to a later call.
int Clamp(size_t size) {
  return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

}  // namespace

Result<SocketTransfer> SendSome(const TcpSocket& socket, std::string_view data) {
  int n = ::send(static_cast<SOCKET>(socket.handle()), data.data(), Clamp(data.size()), 0);
  if (n >= 0) return SocketTransfer{static_cast<size_t>(n), false};
  // Winsock reports errors through WSAGetLastError, not errno; it is read at once, before another
  // call can replace it.
  int err = WSAGetLastError();
  if (err == WSAEWOULDBLOCK) return SocketTransfer{};
  return Error("write: " + SystemErrorText(err));
}

Result<SocketTransfer> ReceiveSome(const TcpSocket& socket, char* buffer, size_t capacity) {
  int n = ::recv(static_cast<SOCKET>(socket.handle()), buffer, Clamp(capacity), 0);
  if (n > 0) return SocketTransfer{static_cast<size_t>(n), false};
  // Zero means the peer ended its side, provided `capacity` was positive.
  if (n == 0) return SocketTransfer{0, true};
  int err = WSAGetLastError();
  if (err == WSAEWOULDBLOCK) return SocketTransfer{};
  return Error("read: " + SystemErrorText(err));
}

}  // namespace vrex::platform
