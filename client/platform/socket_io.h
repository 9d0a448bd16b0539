#pragma once
// Plain byte exchange on a connected, non-blocking TcpSocket, for the few bytes that pass before
// TLS takes the socket over (an HTTP proxy's CONNECT exchange). Never blocks.
#include <cstddef>
#include <string_view>

#include "client/base/result.h"
#include "client/platform/net.h"

namespace vrex::platform {

struct SocketTransfer {
  size_t bytes = 0;     // bytes sent or received; 0 and not `closed`: the socket would block
  bool closed = false;  // received only: the peer ended its side
};

// Sends what the socket takes now from `data`. Never raises SIGPIPE.
Result<SocketTransfer> SendSome(const TcpSocket& socket, std::string_view data);

// Receives what is there now, at most `capacity` bytes.
Result<SocketTransfer> ReceiveSome(const TcpSocket& socket, char* buffer, size_t capacity);

}  // namespace vrex::platform
