// Making the TCP connection: a name that stands for several addresses is tried address by
// address, and a name server that never answers holds neither the call nor Close() beyond their
// time. The resolver cases need their own /etc/hosts and /etc/resolv.conf: they run in a child
// process with a private mount namespace (root only), against a silent name server on loopback.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "client/platform/net.h"
#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"
#include "tests/support/fake_front.h"
#include "tests/support/process.h"

namespace vrex::rpc::grpc {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A TCP listener on `ip` that never accepts. With `black_hole`, its queue is filled at once, so
// the SYN of every later connect is dropped and the connect waits: an address that never
// answers.
class Listener {
 public:
  Listener(const std::string& ip, int port, bool black_hole) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, black_hole ? 0 : 16);
    if (black_hole) {
      filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      ::connect(filler_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
  }
  ~Listener() {
    if (filler_ >= 0) ::close(filler_);
    ::close(fd_);
  }
  int port() const { return port_; }  // 0: the address could not be had

 private:
  int fd_ = -1;
  int filler_ = -1;
  int port_ = 0;
};

std::string PeerIp(const platform::TcpSocket& socket) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  ::getpeername(static_cast<int>(socket.handle()), reinterpret_cast<sockaddr*>(&addr), &len);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &addr.sin_addr, text, sizeof text);
  return text;
}

platform::TcpAddress Ipv4(const std::string& ip, int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
  return {ip + ":" + std::to_string(port),
          std::string(reinterpret_cast<const char*>(&addr), sizeof addr)};
}

TEST(Dial, AnAddressThatNeverAnswersGivesWayToTheNext) {
  Listener silent("127.0.0.1", 0, /*black_hole=*/true);
  Listener live("127.0.0.2", silent.port(), /*black_hole=*/false);
  ASSERT_NE(live.port(), 0) << "127.0.0.2:" << silent.port() << " is taken";
  auto waker = platform::Waker::Create();
  ASSERT_TRUE(waker.ok());
  auto socket =
      platform::ConnectTcp({Ipv4("127.0.0.1", silent.port()), Ipv4("127.0.0.2", live.port())},
                           "front.test:" + std::to_string(live.port()), Clock::now() + 6s, *waker);
  ASSERT_TRUE(socket.ok()) << socket.error().message();
  EXPECT_EQ(PeerIp(*socket), "127.0.0.2");

  // With every address silent the error names the first one's fault.
  auto none = platform::ConnectTcp({Ipv4("127.0.0.1", silent.port())}, "front.test:1",
                                   Clock::now() + 300ms, *waker);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "dial tcp front.test:1: i/o timeout");
}

// The silent name server of a child: its address, and its socket, where the questions queue.
struct NameServer {
  std::string ip;
  int socket = -1;
};

// Drops the questions asked so far.
void DropQuestions(const NameServer& server) {
  char buf[512];
  while (::recv(server.socket, buf, sizeof buf, MSG_DONTWAIT) > 0) {
  }
}

// Waits up to `timeout` for a question (true).
bool QuestionArrives(const NameServer& server, std::chrono::milliseconds timeout) {
  pollfd p{server.socket, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

// Runs `body` in a child process that has its own view of /etc/hosts and /etc/resolv.conf, and
// a name server on 127.0.0.x:53 that receives every question and answers none (the child gets
// it in `body`'s argument). The child's verdict: "" when everything held, else what failed.
// Skips the test when namespaces are not available.
std::string InNamespace(const std::string& hosts,
                        const std::function<std::string(const NameServer&)>& body) {
  vrex::testing::TempDir dir;
  const auto hosts_file = dir.path() / "hosts";
  const auto resolv_file = dir.path() / "resolv.conf";
  std::ofstream(hosts_file) << hosts;
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    auto say = [&](const std::string& text, int status) {
      [[maybe_unused]] ssize_t n = ::write(out[1], text.data(), text.size());
      ::_exit(status);
    };
    if (::unshare(CLONE_NEWNS) != 0) say("unshare: " + std::string(strerror(errno)), 77);
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      say("mount private: " + std::string(strerror(errno)), 77);
    }
    // A loopback address of our own for the silent name server (port 53 is fixed).
    int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    std::string nameserver;
    for (int i = 0; i < 200 && nameserver.empty(); i++) {
      std::string ip = "127.0.53." + std::to_string(1 + (::getpid() + i) % 250);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(53);
      ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
      if (::bind(dns, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) nameserver = ip;
    }
    if (nameserver.empty()) say("no loopback address for the name server", 1);
    std::ofstream(resolv_file) << "nameserver " << nameserver
                               << "\noptions timeout:30 attempts:1\n";
    if (::mount(hosts_file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(resolv_file.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
      say("bind mount: " + std::string(strerror(errno)), 77);
    }
    std::string verdict = body(NameServer{nameserver, dns});
    say(verdict, verdict.empty() ? 0 : 1);
  }
  ::close(out[1]);
  // The child stops by itself; a stuck one is ended after a minute.
  int status = 0;
  auto give_up = Clock::now() + 60s;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (Clock::now() > give_up) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ::close(out[0]);
      return "the child did not end within a minute";
    }
    std::this_thread::sleep_for(20ms);
  }
  std::string text;
  char buf[512];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return "skip: " + text;
  if (!WIFEXITED(status)) return "the child died (signal " + std::to_string(WTERMSIG(status)) + ")";
  return text;
}

#define EXPECT_IN_NAMESPACE(verdict)                            \
  do {                                                          \
    std::string v = (verdict);                                  \
    if (v.rfind("skip: ", 0) == 0) GTEST_SKIP() << v.substr(6); \
    EXPECT_EQ(v, "");                                           \
  } while (0)

template <class D>
long Ms(D d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

TEST(Dial, ANameForSeveralAddressesIsTriedAddressByAddress) {
  Listener silent("127.0.0.1", 0, /*black_hole=*/true);
  Listener live("127.0.0.2", silent.port(), /*black_hole=*/false);
  ASSERT_NE(live.port(), 0) << "127.0.0.2:" << silent.port() << " is taken";
  const std::string port = std::to_string(live.port());
  EXPECT_IN_NAMESPACE(InNamespace(
      "127.0.0.1 localhost\n127.0.0.1 front.test\n127.0.0.2 front.test\n",
      [&](const NameServer&) -> std::string {
        auto waker = platform::Waker::Create();
        auto resolved = platform::ResolveTcp("front.test", port, Clock::now() + 5s, *waker);
        if (!resolved) return "resolve: " + resolved.error().message();
        if (resolved->size() != 2 || (*resolved)[0].text != "127.0.0.1:" + port) {
          return "unexpected addresses";
        }
        auto socket = platform::DialTcp("front.test", port, 6s, *waker);
        if (!socket) return "dial: " + socket.error().message();
        if (PeerIp(*socket) != "127.0.0.2") return "connected to " + PeerIp(*socket);
        return "";
      }));
}

TEST(Dial, ASilentNameServerHoldsNeitherTheCallNorClose) {
  auto roots = RootCertificates::FromPem(vrex::testing::TestCerts::CaPem());
  ASSERT_TRUE(roots.ok());
  EXPECT_IN_NAMESPACE(
      InNamespace("127.0.0.1 localhost\n", [&](const NameServer& server) -> std::string {
        auto waker = platform::Waker::Create();
        // The lookup itself: bounded by its deadline, and given up at once when woken.
        auto start = Clock::now();
        auto r = platform::ResolveTcp("unanswered.test", "443", start + 500ms, *waker);
        if (r || r.error().message() != "dial tcp: lookup unanswered.test: i/o timeout") {
          return "resolve: " + (r ? std::string("resolved") : r.error().message());
        }
        if (Clock::now() - start > 10s)
          return "resolve took " + std::to_string(Ms(Clock::now() - start));
        // Woken once its question reached the name server: the lookup is under way.
        DropQuestions(server);
        bool asked = false;
        std::thread waking([&] {
          asked = QuestionArrives(server, 30s);
          waker->Wake();
        });
        r = platform::ResolveTcp("unanswered.test", "443", Clock::now() + 60s, *waker);
        waking.join();
        if (!asked) return "no question reached the name server";
        if (r || r.error().message() != "dial tcp: lookup unanswered.test: interrupted") {
          return "woken resolve: " + (r ? std::string("resolved") : r.error().message());
        }

        // A call without a deadline: the connect timeout covers the lookup.
        Config config;
        config.connect_timeout = 1s;
        auto conn = Connection::Dial("unanswered.test:443", *roots, config);
        start = Clock::now();
        auto call = conn->StartCall("/protocol.Front/Internal");
        if (call) return "a call started";
        if (CodeOf(call.error()) != StatusCode::kUnavailable ||
            call.error().message().find("lookup unanswered.test: i/o timeout") ==
                std::string::npos) {
          return "no deadline: " + call.error().message();
        }
        if (Clock::now() - start > 10s)
          return "no deadline: took " + std::to_string(Ms(Clock::now() - start));

        // A call with a deadline ends at it; Close() does not wait for the name server either.
        auto conn2 = Connection::Dial("unanswered.test:443", *roots);
        start = Clock::now();
        call = conn2->StartCall("/protocol.Front/Internal", CallOptions{500ms});
        if (call || CodeOf(call.error()) != StatusCode::kDeadlineExceeded) {
          return "deadline: " + (call ? std::string("started") : call.error().message());
        }
        conn2->Close();
        if (Clock::now() - start > 10s)
          return "Close took " + std::to_string(Ms(Clock::now() - start));
        return "";
      }));
}

}  // namespace
}  // namespace vrex::rpc::grpc
