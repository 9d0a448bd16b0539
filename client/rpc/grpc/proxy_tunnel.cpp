#include "client/rpc/grpc/proxy_tunnel.h"

#include <algorithm>

#include "client/base/host_port.h"
#include "client/platform/socket_io.h"
#include "client/util/base64.h"

namespace vrex::rpc::grpc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr size_t kMaxStatusLineShown = 200;

// The status line as it may be shown: control bytes replaced, length capped.
std::string Printable(std::string_view line) {
  std::string out;
  for (char c : line.substr(0, kMaxStatusLineShown)) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || u == 0x7f) ? '?' : c;
  }
  if (line.size() > kMaxStatusLineShown) out += "...";
  return out;
}

// "HTTP/1.x NNN[ reason]": the status code, or 0 when the line is not a status line.
int HttpStatusCode(std::string_view line) {
  if (line.size() < 12 || !line.starts_with("HTTP/1.") || line[8] != ' ') return 0;
  if (line[7] < '0' || line[7] > '9') return 0;
  int code = 0;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return 0;
    code = code * 10 + (line[i] - '0');
  }
  if (line.size() > 12 && line[12] != ' ') return 0;
  return code >= 100 ? code : 0;
}

std::chrono::milliseconds Left(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// Waits for the socket; an error when the time is up or the waker went off.
Status Wait(const platform::TcpSocket& socket, bool want_write, Clock::time_point deadline,
            const platform::Waker& waker) {
  auto left = Left(deadline);
  if (left.count() == 0) return Error("proxy did not answer CONNECT in time");
  auto ev = platform::WaitForSocket(socket, !want_write, want_write, waker, left);
  if (!ev) return Error("proxy: " + ev.error().message());
  if (ev->woken) return Error("proxy: interrupted");
  if (!ev->readable && !ev->writable) return Error("proxy did not answer CONNECT in time");
  return Ok();
}

}  // namespace

std::string ConnectRequest(const ProxyServer& proxy, std::string_view host, std::string_view port) {
  const std::string target = JoinHostPort(host, port);
  std::string request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (proxy.has_credentials) {
    request += "Proxy-Authorization: Basic " +
               util::Base64Encode(proxy.username + ":" + proxy.password) + "\r\n";
  }
  request += "\r\n";
  return request;
}

ConnectAnswer ReadConnectAnswer(std::string_view received) {
  using State = ConnectAnswer::State;
  const size_t line_end = received.find("\r\n");
  if (line_end == std::string_view::npos) {
    // Say no early to what can't become a status line.
    constexpr std::string_view kStart = "HTTP/1.";
    const size_t n = std::min(received.size(), kStart.size());
    if (received.substr(0, n) != kStart.substr(0, n)) {
      return {State::kMalformed, "proxy sent a malformed answer to CONNECT"};
    }
    if (received.size() >= kMaxConnectAnswer) {
      return {State::kMalformed, "proxy answer to CONNECT is too long"};
    }
    return {};
  }
  const std::string_view line = received.substr(0, line_end);
  const int code = HttpStatusCode(line);
  if (code == 0) return {State::kMalformed, "proxy sent a malformed answer to CONNECT"};
  if (code < 200 || code > 299) return {State::kRefused, Printable(line)};
  if (received.find(kHeadEnd) != std::string_view::npos) return {State::kOpen, {}};
  if (received.size() >= kMaxConnectAnswer) {
    return {State::kMalformed, "proxy answer to CONNECT is too long"};
  }
  return {};
}

size_t ConnectAnswerReadLimit(std::string_view received) {
  // The longest end of `received` that begins "\r\n\r\n" decides how much of it is still to come.
  for (size_t k = kHeadEnd.size() - 1; k > 0; --k) {
    if (received.ends_with(kHeadEnd.substr(0, k))) return kHeadEnd.size() - k;
  }
  return kHeadEnd.size();
}

Status OpenTunnel(const platform::TcpSocket& socket, const ProxyServer& proxy,
                  std::string_view host, std::string_view port, Clock::time_point deadline,
                  const platform::Waker& waker) {
  const std::string request = ConnectRequest(proxy, host, port);
  for (size_t sent = 0; sent < request.size();) {
    auto n = platform::SendSome(socket, std::string_view(request).substr(sent));
    if (!n) return Error("proxy: " + n.error().message());
    sent += n->bytes;
    if (n->bytes == 0) {
      if (auto waited = Wait(socket, true, deadline, waker); !waited) return waited;
    }
  }

  std::string received;
  char buffer[kHeadEnd.size()];
  for (;;) {
    ConnectAnswer answer = ReadConnectAnswer(received);
    switch (answer.state) {
      case ConnectAnswer::State::kOpen:
        return Ok();
      case ConnectAnswer::State::kRefused:
        return Error("proxy refused CONNECT: " + answer.text);
      case ConnectAnswer::State::kMalformed:
        return Error(answer.text);
      case ConnectAnswer::State::kIncomplete:
        break;
    }
    auto n = platform::ReceiveSome(socket, buffer, ConnectAnswerReadLimit(received));
    if (!n) return Error("proxy: " + n.error().message());
    if (n->closed) return Error("proxy closed the connection during CONNECT");
    received.append(buffer, n->bytes);
    if (n->bytes == 0) {
      if (auto waited = Wait(socket, false, deadline, waker); !waited) return waited;
    }
  }
}

Result<platform::TcpSocket> DialThroughProxy(const ProxyServer& proxy, const std::string& host,
                                             const std::string& port,
                                             std::chrono::milliseconds timeout,
                                             const platform::Waker& waker) {
  const auto deadline = Clock::now() + timeout;
  auto socket = platform::DialTcp(proxy.host, proxy.port, timeout, waker);
  if (!socket) return Error("proxy: " + socket.error().message());
  if (auto opened = OpenTunnel(*socket, proxy, host, port, deadline, waker); !opened) {
    return opened.error();
  }
  return std::move(*socket);
}

}  // namespace vrex::rpc::grpc
