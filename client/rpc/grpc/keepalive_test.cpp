// Keep-alive on a real connection: a service that completes TLS but then never answers anything
// (not even a ping) is given up after the keep-alive time plus its timeout, with or without a
// call waiting.
#include <gtest/gtest.h>

#include <chrono>

#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"
#include "tests/support/fake_front.h"
#include "tests/support/tls_peer.h"

namespace vrex::rpc::grpc {
namespace {

using namespace std::chrono_literals;

// Accepts one connection on 127.0.0.1, completes the TLS handshake with the test certificate,
// then reads and discards everything until the client goes away.
testing::TlsPeerScript Silent() {
  testing::TlsPeerScript script;
  script.cert_file = (vrex::testing::TestCerts::Dir() / "server.pem").string();
  script.key_file = (vrex::testing::TestCerts::Dir() / "server.key").string();
  script.silent = true;
  return script;
}

TEST(KeepAlive, UnansweredPingClosesTheConnection) {
  testing::TlsPeer server(Silent());
  auto roots = RootCertificates::FromPem(vrex::testing::TestCerts::CaPem());
  ASSERT_TRUE(roots.ok());
  Config config;
  config.keepalive_time = 300ms;
  config.keepalive_timeout = 300ms;
  auto conn = Connection::Dial(server.address(), *roots, config);
  ASSERT_TRUE(conn.ok());
  auto started = std::chrono::steady_clock::now();
  auto call = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      *conn, "/protocol.Front/Internal", protocol::ExecuteRequest(), CallOptions{20000ms});
  ASSERT_TRUE(call.ok()) << call.error().message();
  auto r = call->Receive();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(CodeOf(r.error()), StatusCode::kUnavailable);
  EXPECT_EQ(r.error().message(),
            "rpc error: code = Unavailable desc = connection error: keep-alive ping not answered");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the deadline came first";
  EXPECT_EQ(server.handshakes(), 1);
  // The connection is over: a new call fails at once.
  auto again = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      *conn, "/protocol.Front/Internal", protocol::ExecuteRequest(), CallOptions{20000ms});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(CodeOf(again.error()), StatusCode::kUnavailable);
}

}  // namespace
}  // namespace vrex::rpc::grpc
