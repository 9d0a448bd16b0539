// Keep-alive on a real connection: a service that completes TLS but then never answers anything
// (not even a ping) is given up after the keep-alive time plus its timeout, with or without a
// call waiting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"
#include "tests/support/fake_front.h"

namespace vrex::rpc::grpc {
namespace {

using namespace std::chrono_literals;

int SelectH2(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
             unsigned int inlen, void*) {
  static const unsigned char kH2[] = {2, 'h', '2'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, outlen, kH2, sizeof kH2, in, inlen) !=
      OPENSSL_NPN_NEGOTIATED) {
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

// Accepts one connection on 127.0.0.1, completes the TLS handshake with the test certificate,
// then reads and discards everything until the client goes away (or 20 s pass).
class SilentTlsServer {
 public:
  SilentTlsServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listener_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentTlsServer() {
    thread_.join();
    ::close(listener_);
  }
  std::string address() const { return "localhost:" + std::to_string(port_); }
  bool handshake_done() const { return handshake_done_; }

 private:
  void Serve() {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return;
    int fd = ::accept(listener_, nullptr, nullptr);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    auto dir = vrex::testing::TestCerts::Dir();
    SSL_CTX_use_certificate_chain_file(ctx, (dir / "server.pem").c_str());
    SSL_CTX_use_PrivateKey_file(ctx, (dir / "server.key").c_str(), SSL_FILETYPE_PEM);
    SSL_CTX_set_alpn_select_cb(ctx, &SelectH2, nullptr);  // the client insists on h2
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (SSL_accept(ssl) == 1) {
      handshake_done_ = true;
      char buf[4096];
      while (SSL_read(ssl, buf, sizeof buf) > 0) {
      }
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    ::close(fd);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> handshake_done_{false};
  std::thread thread_;
};

TEST(KeepAlive, UnansweredPingClosesTheConnection) {
  SilentTlsServer server;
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
  EXPECT_TRUE(server.handshake_done());
  // The connection is over: a new call fails at once.
  auto again = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      *conn, "/protocol.Front/Internal", protocol::ExecuteRequest(), CallOptions{20000ms});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(CodeOf(again.error()), StatusCode::kUnavailable);
}

}  // namespace
}  // namespace vrex::rpc::grpc
