#pragma once
// Settings of one connection's protocol. The defaults are the client's; tests shorten the times.
// How the connection reaches the service (straight or through a proxy) is the transport's.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vrex::rpc::grpc {

struct Config {
  // Idle time (nothing received) after which the client sends a ping, in milliseconds.
  std::chrono::milliseconds keepalive_time{24000};
  // Time a ping may go unanswered (nothing received) before the connection is closed, in
  // milliseconds.
  std::chrono::milliseconds keepalive_timeout{20000};
  // Longest time for the TCP connect plus the TLS handshake, in milliseconds.
  std::chrono::milliseconds connect_timeout{20000};
  // HTTP/2 receive window of each call, in bytes: how much the service may send ahead of the
  // reader. Large, so that a loopback transfer is never held back by flow control.
  uint32_t stream_window = 16u << 20;
  // HTTP/2 receive window of the whole connection, in bytes.
  uint32_t connection_window = 32u << 20;
  // Largest message accepted from the service, in bytes, both as received and once
  // decompressed.
  size_t max_receive_message = 4u << 20;
  // Largest header block accepted from the service, in bytes, counted as HTTP/2 does: name,
  // value and 32 for each field. Advertised to the service; a larger block fails its call.
  size_t max_header_list = 64u << 10;
  // Bytes of encoded messages a call may have waiting to go out before Send waits, in bytes.
  size_t send_buffer = 4u << 20;
};

}  // namespace vrex::rpc::grpc
