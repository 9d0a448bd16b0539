/*
 * Makes one successful send or recv per call on a non-blocking socket, retrying only when a signal
 * interrupts it. A socket that isn't ready gives an empty transfer rather than an error, so the
 * caller waits for readiness and calls again.
 */
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "client/platform/socket_io.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

Result<SocketTransfer> SendSome(const TcpSocket& socket, std::string_view data) {
  for (;;) {
    ssize_t n = ::send(static_cast<int>(socket.handle()), data.data(), data.size(), MSG_NOSIGNAL);
    // May be less than `data.size()`; the caller sends the rest.
    if (n >= 0) return SocketTransfer{static_cast<size_t>(n), false};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SocketTransfer{};
    return Error("write: " + SystemErrorText(errno));
  }
}

Result<SocketTransfer> ReceiveSome(const TcpSocket& socket, char* buffer, size_t capacity) {
  for (;;) {
    ssize_t n = ::recv(static_cast<int>(socket.handle()), buffer, capacity, 0);
    if (n > 0) return SocketTransfer{static_cast<size_t>(n), false};
    // A `capacity` of 0 would also end up here and look like a closed peer, so it must be
    // positive.
    if (n == 0) return SocketTransfer{0, true};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return SocketTransfer{};
    return Error("read: " + SystemErrorText(errno));
  }
}

}  // namespace vrex::platform
