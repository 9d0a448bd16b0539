// The connection under load and against services that misbehave: many threads on one
// connection, a service that resets the TCP connection right after answering, one that does not
// agree to HTTP/2, and header blocks that decode to far more than they weigh.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"
#include "tests/support/fake_front.h"
#include "tests/support/h2_peer.h"
#include "tests/support/tls_peer.h"

namespace vrex::rpc::grpc {
namespace {

using testing::TlsPeer;
using testing::TlsPeerScript;
using vrex::testing::FakeFront;
using vrex::testing::TestCerts;
using namespace std::chrono_literals;

Connection Connect(const std::string& address, Config config = {}) {
  auto roots = RootCertificates::FromPem(TestCerts::CaPem());
  EXPECT_TRUE(roots.ok());
  auto conn = Connection::Dial(address, *roots, config);
  EXPECT_TRUE(conn.ok());
  return *conn;
}

protocol::ExecuteRequest Request(const std::string& command) {
  protocol::ExecuteRequest r;
  r.set_command(command);
  r.set_token("t");
  return r;
}

// One Internal call to its end: the messages' texts, or the error.
Result<std::string> Whoami(Connection& conn, CallOptions options = {20000ms}) {
  auto s = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      conn, "/protocol.Front/Internal", Request("whoami"), options);
  if (!s) return s.error();
  std::string text;
  for (;;) {
    auto r = s->Receive();
    if (!r) return r.error();
    if (!*r) return text;
    text += (*r)->msg();
  }
}

TlsPeerScript Script() {
  TlsPeerScript script;
  script.cert_file = (TestCerts::Dir() / "server.pem").string();
  script.key_file = (TestCerts::Dir() / "server.key").string();
  script.body =
      testing::FramedMessage(std::string("\x08\x01\x22\x06"
                                         "alice\n",
                                         10));
  return script;
}

// Threads that share the connection wake its I/O thread all the time; not one of those wakes
// may be lost. Were one lost, a call whose request then waits to be sent would wait for its
// deadline (the keep-alive, the only other timer, comes later), and so would Close().
TEST(ConnectionFaults, ThreadsSharingTheConnectionNeverWaitForAWakeThatWasLost) {
  vrex::testing::FakeFrontOptions options;
  options.time_limit = std::chrono::seconds(300);
  FakeFront front(R"({"calls": {"Internal": [{"say": "ok\n"}]}})", options);
  Connection conn = Connect(front.address());
  constexpr int kThreads = 16;
  constexpr int kCalls = 2500;  // the race is narrow: it takes many wakes to hit it
  std::atomic<int> done{0};
  std::atomic<bool> failed{false};
  std::string first_failure;
  std::mutex mu;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < kCalls && !failed; i++) {
        auto r = Whoami(conn, CallOptions{8s});
        if (!r || *r != "ok\n") {
          std::lock_guard lk(mu);
          if (!failed.exchange(true)) first_failure = r ? "answer " + *r : r.error().message();
          return;
        }
        done++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(failed) << "after " << done << " calls: " << first_failure;
  EXPECT_EQ(done, kThreads * kCalls);
}

// The service answers completely, then resets the TCP connection while the client closes its
// side. The client must neither die of SIGPIPE (this test process would end) nor report
// anything but the answer. The reset lands at a different moment of the closing each round.
TEST(ConnectionFaults, ResetRightAfterTheAnswerNeverKillsTheClient) {
  constexpr int kRounds = 150;
  TlsPeerScript script = Script();
  script.reset_after_answer = true;
  script.reset_delay = 400us;
  script.connections = kRounds;
  TlsPeer peer(script);
  for (int i = 0; i < kRounds; i++) {
    Connection conn = Connect(peer.address());
    auto r = Whoami(conn);
    ASSERT_TRUE(r.ok()) << "round " << i << ": " << r.error().message();
    EXPECT_EQ(*r, "alice\n");
    conn.Close();
  }
  EXPECT_EQ(peer.WaitServed(), kRounds);
}

TEST(ConnectionFaults, AServiceThatDoesNotAgreeToHttp2IsRefusedAtOnce) {
  TlsPeerScript script = Script();
  script.alpn_h2 = false;
  TlsPeer peer(script);
  Connection conn = Connect(peer.address());
  auto r = Whoami(conn);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(CodeOf(r.error()), StatusCode::kUnavailable);
  EXPECT_NE(r.error().message().find("did not select the application protocol \"h2\""),
            std::string::npos)
      << r.error().message();
  EXPECT_EQ(peer.served(), 0) << "no request was sent";
}

// Calls read one message of fifty and are dropped, the service's status already sent. What they
// never read goes back to the connection's window; if it did not, the window would be gone
// after a few calls and the next call would wait for its deadline.
TEST(ConnectionFaults, DroppedCallsLeaveTheConnectionWindowWhole) {
  nlohmann::json says = nlohmann::json::array();
  for (int i = 0; i < 50; i++) says.push_back({{"say", std::string(1000, 'm')}});
  // Uncompressed, so that each message weighs its kilobyte on the wire.
  FakeFront front(nlohmann::json{{"compress", false}, {"calls", {{"Internal", says}}}}.dump());
  Config config;
  config.connection_window = 256 << 10;
  Connection conn = Connect(front.address(), config);
  for (int i = 0; i < 12; i++) {
    auto s = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/Internal", Request("logs"), CallOptions{10s});
    ASSERT_TRUE(s.ok()) << s.error().message();
    auto first = s->Receive();
    ASSERT_TRUE(first.ok() && *first)
        << "call " << i << ": " << (first.ok() ? "ended" : first.error().message());
    // The service has sent the rest and the status, which the call drops unread.
    ASSERT_TRUE(front.WaitFor([&](const nlohmann::json& rec) {
      return rec["event"] == "done" && rec["stream"] == i + 1;
    })) << "call "
        << i;
  }
}

long PeakRssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The peer in a child process of its own, so that its memory is not counted as the client's.
// The child ends once it served its connection (or nobody came).
class PeerProcess {
 public:
  explicit PeerProcess(const TlsPeerScript& script) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      {
        TlsPeer peer(script);
        int port = peer.port();
        [[maybe_unused]] ssize_t n = ::write(fds[1], &port, sizeof port);
        ::close(fds[1]);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    if (::read(fds[0], &port_, sizeof port_) != sizeof port_) port_ = 0;
    ::close(fds[0]);
  }
  ~PeerProcess() {
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  std::string address() const { return "localhost:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// 50,000 one-byte references to a 3 KB table entry: 150 MB of header from 50 KB of HPACK, in
// the response headers or in informational blocks before them. The call fails as soon as the
// decoded size passes the limit, holding no more than that.
TEST(ConnectionFaults, HeaderBlocksThatDecodeToHundredsOfMegabytesFailTheCallCheaply) {
  for (int informational : {0, 20}) {
    SCOPED_TRACE(informational);
    TlsPeerScript script = Script();
    script.bomb_bytes = 3000;
    script.bomb_count = 50000;
    script.informational = informational;
    PeerProcess peer(script);
    Connection conn = Connect(peer.address());
    const long before = PeakRssKb();
    auto r = Whoami(conn);
    const long grown_kb = PeakRssKb() - before;
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(CodeOf(r.error()), StatusCode::kResourceExhausted) << r.error().message();
    EXPECT_NE(r.error().message().find("header block larger than the limit of 65536 bytes"),
              std::string::npos)
        << r.error().message();
    EXPECT_LT(grown_kb, 32 << 10) << "peak memory grew by " << grown_kb << " KB";
  }
}

}  // namespace
}  // namespace vrex::rpc::grpc
