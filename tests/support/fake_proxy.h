#pragma once
// An HTTP CONNECT proxy for process-level tests (tests/fake_front/proxy, built as
// <build>/fake-proxy). It listens on 127.0.0.1, tunnels to loopback addresses only and records
// every CONNECT request; it stops with this object, when the test process dies, or after its
// time limit.
//
//   vrex::testing::FakeProxy proxy({.demand_user = "alice", .demand_password = "pw"});
//   ... run the client with HTTPS_PROXY=proxy.address() ...
//   proxy.Requests()[0]["target"] == "localhost:1234"
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_service.h"
#include "tests/support/process.h"

namespace vrex::testing {

enum class ProxyMode {
  kTunnel,  // open the tunnel (200), after the credentials check if any
  kRefuse,  // 403 Forbidden to every request
  kSilent,  // read the request, never answer
  kFlood,   // "200" and then header lines without end
};

struct FakeProxyOptions {
  ProxyMode mode = ProxyMode::kTunnel;
  // When set, a request without exactly these Basic credentials gets 407.
  std::optional<std::string> demand_user{};
  std::string demand_password{};
  std::chrono::seconds time_limit{60};
};

class FakeProxy {
 public:
  // Starts the proxy and waits until it listens; throws std::runtime_error when it does not.
  explicit FakeProxy(FakeProxyOptions options = {});
  ~FakeProxy();
  FakeProxy(const FakeProxy&) = delete;
  FakeProxy& operator=(const FakeProxy&) = delete;

  int port() const { return service_->port(); }
  std::string address() const;  // "127.0.0.1:<port>"

  // One object per CONNECT request so far, in order: "request_line", "target", "host" (the Host
  // header), "authorization" (the Proxy-Authorization header, when sent), "user" and "password"
  // (decoded from Basic credentials), "answer" (the status sent, "none" or "flood").
  std::vector<nlohmann::json> Requests() const;
  std::string Log() const;  // the proxy's standard output and error
  void Stop();

 private:
  TempDir dir_;  // outlives the proxy
  std::optional<ChildService> service_;
};

}  // namespace vrex::testing
