#pragma once
// The tunnel through an HTTP proxy: TCP to the proxy, "CONNECT host:port", and a 2xx answer
// leaves the socket as a clean byte pipe to the service, ready for TLS. Any other answer is a
// refusal with the proxy's status line.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/platform/net.h"
#include "client/rpc/grpc/proxy_config.h"

namespace vrex::rpc::grpc {

// Bytes of the proxy's answer head read at most; a longer head fails the tunnel.
inline constexpr size_t kMaxConnectAnswer = 16 << 10;

// The request: "CONNECT host:port HTTP/1.1", the Host header and, with credentials,
// "Proxy-Authorization: Basic ...".
std::string ConnectRequest(const ProxyServer& proxy, std::string_view host, std::string_view port);

// What the answer head received so far says.
struct ConnectAnswer {
  enum class State { kIncomplete, kOpen, kRefused, kMalformed };
  State state = State::kIncomplete;
  std::string text;  // kRefused: the status line; kMalformed: why
};
ConnectAnswer ReadConnectAnswer(std::string_view received);

// How many more bytes may be read without reading past the end of the head ("\r\n\r\n"), given
// what was received: the bytes behind the head already belong to TLS.
size_t ConnectAnswerReadLimit(std::string_view received);

// Sends the request on a connected socket and reads the answer, by `deadline`. Gives up when
// `waker` is woken. Errors read "proxy refused CONNECT: HTTP/1.1 407 Proxy Authentication
// Required", "proxy did not answer CONNECT in time", ...
Status OpenTunnel(const platform::TcpSocket& socket, const ProxyServer& proxy,
                  std::string_view host, std::string_view port,
                  std::chrono::steady_clock::time_point deadline, const platform::Waker& waker);

// Connects to `proxy` and opens the tunnel to host:port, all within `timeout`. A proxy that
// can't be reached fails with "proxy: dial tcp <proxy>: <reason>".
Result<platform::TcpSocket> DialThroughProxy(const ProxyServer& proxy, const std::string& host,
                                             const std::string& port,
                                             std::chrono::milliseconds timeout,
                                             const platform::Waker& waker);

}  // namespace vrex::rpc::grpc
