// The proxy choice (HTTPS_PROXY, NO_PROXY), the CONNECT exchange as text, and the tunnel's limits
// against a real proxy that keeps silent or never ends its answer.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "client/rpc/grpc/client.h"
#include "client/rpc/grpc/proxy_config.h"
#include "client/rpc/grpc/proxy_tunnel.h"
#include "tests/support/fake_front.h"
#include "tests/support/fake_proxy.h"

namespace vrex::rpc::grpc {
namespace {

using namespace std::chrono_literals;

TEST(ProxyUrl, AcceptedFormsGiveHostPortAndDecodedCredentials) {
  struct Case {
    std::string value;
    std::string address;
    std::optional<std::pair<std::string, std::string>> credentials;
  } cases[] = {
      {"proxy.example:3128", "proxy.example:3128", std::nullopt},
      {"http://proxy.example", "proxy.example:80", std::nullopt},
      {"HTTP://Proxy.Example:8080/", "Proxy.Example:8080", std::nullopt},
      {"  http://10.0.0.1:3128  ", "10.0.0.1:3128", std::nullopt},
      {"http://[::1]:3128", "[::1]:3128", std::nullopt},
      {"[fe80::1]:8080", "[fe80::1]:8080", std::nullopt},
      {"http://alice:s3cret@proxy:3128", "proxy:3128", std::pair{"alice", "s3cret"}},
      {"http://d%C3%A9j%C3%A0%40corp:p%3As%40ss%20w%25rd@proxy:3128", "proxy:3128",
       std::pair{"d\xc3\xa9j\xc3\xa0@corp", "p:s@ss w%rd"}},
      {"http://alice@proxy:3128", "proxy:3128", std::pair{"alice", ""}},
      {"http://a:b@c@proxy:3128", "proxy:3128", std::pair{"a", "b@c"}},  // the last "@" ends them
      {"http://:@proxy", "proxy:80", std::pair{"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto parsed = ParseProxyUrl(c.value, "HTTPS_PROXY");
    ASSERT_TRUE(parsed) << parsed.error().message();
    EXPECT_EQ(parsed->Address(), c.address);
    EXPECT_EQ(parsed->has_credentials, c.credentials.has_value());
    if (c.credentials) {
      EXPECT_EQ(parsed->username, c.credentials->first);
      EXPECT_EQ(parsed->password, c.credentials->second);
    }
  }
}

TEST(ProxyUrl, OtherSchemesAndBrokenValuesAreRefusedWithoutRepeatingThem) {
  struct Case {
    std::string value;
    std::string error;
  } cases[] = {
      {"https://proxy:3128",
       "unsupported proxy scheme \"https\" in https_proxy: only http proxies are supported"},
      {"SOCKS5://u:pw@proxy:1080",
       "unsupported proxy scheme \"socks5\" in https_proxy: only http proxies are supported"},
      {"proxy.example", "invalid proxy address in https_proxy: missing port"},
      {"proxy:", "invalid proxy address in https_proxy: bad port"},
      {"proxy:0", "invalid proxy address in https_proxy: bad port"},
      {"proxy:65536", "invalid proxy address in https_proxy: bad port"},
      {"proxy:80a", "invalid proxy address in https_proxy: bad port"},
      {"http://:3128", "invalid proxy address in https_proxy: missing host"},
      {"http://u:pw@", "invalid proxy address in https_proxy: missing host"},
      {"http://proxy:3128/path",
       "invalid proxy address in https_proxy: only host and port are "
       "allowed"},
      {"http://u:p%zzw@proxy:3128",
       "invalid proxy address in https_proxy: bad percent-encoding in the credentials"},
      {"http://u:pw%4@proxy:3128",
       "invalid proxy address in https_proxy: bad percent-encoding in the credentials"},
      {"::1:3128", "invalid proxy address in https_proxy: IPv6 hosts need brackets"},
      {"[::1:3128", "invalid proxy address in https_proxy: missing \"]\" in the host"},
      {"[nope]:3128", "invalid proxy address in https_proxy: malformed IPv6 address"},
      // What stands before "://" is no scheme: it may be a password, so it is not shown.
      {"u:pw?x://proxy:3128", "invalid proxy address in https_proxy: malformed scheme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto parsed = ParseProxyUrl(c.value, "https_proxy");
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message(), c.error);
  }
}

TEST(NoProxy, ExemptsMatchingServiceAddressesOnly) {
  struct Case {
    std::string no_proxy;
    std::string host;
    std::string port;
    bool exempt;
  } cases[] = {
      {"", "front.example", "443", false},
      {"*", "front.example", "443", true},
      {" other.example , * ", "10.1.2.3", "1", true},
      // Names: exact, and every name below; with or without a leading "." or "*.".
      {"front.example", "front.example", "443", true},
      {"FRONT.Example", "front.EXAMPLE.", "443", true},
      {"example", "front.example", "443", true},
      {".example", "front.example", "443", true},
      {".example", "example", "443", true},
      {"*.example", "a.b.example", "443", true},
      {"example.", "front.example", "443", true},
      {"ample", "front.example", "443", false},  // labels, not letters
      {"front.example", "example", "443", false},
      {"front.example.org", "front.example", "443", false},
      {"localhost", "localhost", "10001", true},
      {".", "front.example", "443", false},
      // Ports.
      {"front.example:443", "front.example", "443", true},
      {"front.example:443", "front.example", "8443", false},
      {".example:443", "front.example", "443", true},
      {"front.example:0443", "front.example", "443", true},
      // IP addresses and ranges: no resolving, so names never match them.
      {"127.0.0.1", "127.0.0.1", "1", true},
      {"127.0.0.1", "localhost", "1", false},
      {"127.0.0.1:8080", "127.0.0.1", "8080", true},
      {"127.0.0.1:8080", "127.0.0.1", "8081", false},
      {"127.0.0.2", "127.0.0.1", "1", false},
      {"10.0.0.0/8", "10.200.3.4", "1", true},
      {"10.0.0.0/8", "11.0.0.1", "1", false},
      {"192.168.1.0/25", "192.168.1.127", "1", true},
      {"192.168.1.0/25", "192.168.1.128", "1", false},
      {"0.0.0.0/0", "203.0.113.9", "1", true},
      {"0.0.0.0/0", "front.example", "1", false},
      {"10.0.0.0/33", "10.0.0.1", "1", false},  // not a range
      {"::1", "::1", "443", true},
      {"[::1]:443", "::1", "443", true},
      {"[::1]:443", "::1", "444", false},
      {"[0:0::1]", "::1", "443", true},
      {"fd00::/8", "fd12:3456::1", "443", true},
      {"fd00::/8", "fe80::1", "443", false},
      {"::ffff:0:0/96", "192.0.2.1", "443", true},  // IPv4 as mapped IPv6
      {"::ffff:192.0.2.1", "192.0.2.1", "443", true},
      {"010.0.0.1", "10.0.0.1", "443", false},  // leading zeros: no address
      {"1.2.3", "1.2.3", "443", true},          // not an address: a name matching itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("NO_PROXY=" + c.no_proxy + " for " + c.host + ":" + c.port);
    EXPECT_EQ(NoProxyMatches(c.no_proxy, c.host, c.port), c.exempt);
  }
}

TEST(ProxyChoice, UpperCaseVariablesWinAndEmptyValuesCountAsUnset) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string address;
    std::string proxy;  // "" for none
    std::string variable;
    std::string bypassed_by;
    std::string refusal;
  } cases[] = {
      {{}, "front:443", "", "", "", ""},
      {{{"HTTPS_PROXY", "a:1"}, {"https_proxy", "b:2"}}, "front:443", "a:1", "HTTPS_PROXY", "", ""},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "b:2"}}, "front:443", "b:2", "https_proxy", "", ""},
      {{{"HTTP_PROXY", "a:1"}}, "front:443", "", "", "", ""},  // not for this client's https
      {{{"https_proxy", "b:2"}, {"no_proxy", "front"}}, "front:443", "", "", "no_proxy", ""},
      {{{"https_proxy", "b:2"}, {"NO_PROXY", "other"}, {"no_proxy", "front"}},
       "front:443",
       "b:2",
       "https_proxy",
       "",
       ""},
      {{{"https_proxy", "b:2"}, {"NO_PROXY", ""}, {"no_proxy", "front"}},
       "front:443",
       "",
       "",
       "no_proxy",
       ""},
      {{{"HTTPS_PROXY", "a:1"}, {"NO_PROXY", "[::1]:443"}}, "[::1]:443", "", "", "NO_PROXY", ""},
      {{{"HTTPS_PROXY", "socks5://a:1"}},
       "front:443",
       "",
       "HTTPS_PROXY",
       "",
       "unsupported proxy scheme \"socks5\" in HTTPS_PROXY: only http proxies are supported"},
      // An exempt address never looks at the proxy's value.
      {{{"HTTPS_PROXY", "socks5://a:1"}, {"NO_PROXY", "*"}}, "front:443", "", "", "NO_PROXY", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    ProxyEnvironment env = ReadProxyEnvironment([&](const std::string& name) {
      auto it = c.env.find(name);
      return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    });
    ProxyRoute route = ChooseProxy(c.address, env);
    EXPECT_EQ(route.server ? route.server->Address() : "", c.proxy);
    EXPECT_EQ(route.variable, c.variable);
    EXPECT_EQ(route.bypassed_by, c.bypassed_by);
    EXPECT_EQ(route.refusal, c.refusal);
  }
}

TEST(ConnectExchange, RequestNamesTheServiceAndCarriesBasicCredentials) {
  ProxyServer plain{.host = "proxy", .port = "3128"};
  EXPECT_EQ(ConnectRequest(plain, "front.example", "443"),
            "CONNECT front.example:443 HTTP/1.1\r\nHost: front.example:443\r\n\r\n");
  EXPECT_EQ(ConnectRequest(plain, "::1", "443"),
            "CONNECT [::1]:443 HTTP/1.1\r\nHost: [::1]:443\r\n\r\n");
  ProxyServer with{.host = "proxy",
                   .port = "3128",
                   .has_credentials = true,
                   .username = "Aladdin",
                   .password = "open sesame"};
  EXPECT_EQ(ConnectRequest(with, "front", "1"),
            "CONNECT front:1 HTTP/1.1\r\nHost: front:1\r\n"
            "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
}

TEST(ConnectExchange, AnswerOpensOnlyOnACompleteTwoHundredHead) {
  using State = ConnectAnswer::State;
  struct Case {
    std::string received;
    State state;
    std::string text;
  } cases[] = {
      {"", State::kIncomplete, ""},
      {"HTTP/1.", State::kIncomplete, ""},
      {"HTTP/1.1 200 Connection established\r\n", State::kIncomplete, ""},
      {"HTTP/1.1 200 Connection established\r\n\r", State::kIncomplete, ""},
      {"HTTP/1.1 200 Connection established\r\n\r\n", State::kOpen, ""},
      {"HTTP/1.0 200\r\nVia: x\r\n\r\n", State::kOpen, ""},
      {"HTTP/1.1 204 No Content\r\n\r\n", State::kOpen, ""},
      // A refusal needs no more than its status line.
      {"HTTP/1.1 407 Proxy Authentication Required\r\n", State::kRefused,
       "HTTP/1.1 407 Proxy Authentication Required"},
      {"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n", State::kRefused,
       "HTTP/1.1 403 Forbidden"},
      {"HTTP/1.1 100 Continue\r\n\r\n", State::kRefused, "HTTP/1.1 100 Continue"},
      {"HTTP/1.1 302 \x1b[31mgo\r\n", State::kRefused, "HTTP/1.1 302 ?[31mgo"},
      {"SSH-2.0-OpenSSH", State::kMalformed, "proxy sent a malformed answer to CONNECT"},
      {"\x16\x03\x01", State::kMalformed, "proxy sent a malformed answer to CONNECT"},
      {"HTTP/1.1 20 OK\r\n", State::kMalformed, "proxy sent a malformed answer to CONNECT"},
      {"HTTP/1.1 2000 OK\r\n", State::kMalformed, "proxy sent a malformed answer to CONNECT"},
      {"HTTP/2 200\r\n\r\n", State::kMalformed, "proxy sent a malformed answer to CONNECT"},
      {"HTTP/1.1 200 OK\r\n" + std::string(kMaxConnectAnswer, 'x'), State::kMalformed,
       "proxy answer to CONNECT is too long"},
      {"HTTP/1.1 " + std::string(kMaxConnectAnswer, '2'), State::kMalformed,
       "proxy answer to CONNECT is too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received.substr(0, 60));
    ConnectAnswer a = ReadConnectAnswer(c.received);
    EXPECT_EQ(a.state, c.state);
    EXPECT_EQ(a.text, c.text);
  }
  const std::string long_reason = "HTTP/1.1 403 " + std::string(500, 'r') + "\r\n";
  EXPECT_EQ(ReadConnectAnswer(long_reason).text, long_reason.substr(0, 200) + "...");
}

TEST(ConnectExchange, ReadsNeverReachPastTheEndOfTheHead) {
  EXPECT_EQ(ConnectAnswerReadLimit(""), 4u);
  EXPECT_EQ(ConnectAnswerReadLimit("HTTP/1.1 200 OK"), 4u);
  EXPECT_EQ(ConnectAnswerReadLimit("HTTP/1.1 200 OK\r"), 3u);
  EXPECT_EQ(ConnectAnswerReadLimit("HTTP/1.1 200 OK\r\n"), 2u);
  EXPECT_EQ(ConnectAnswerReadLimit("HTTP/1.1 200 OK\r\nA: b\r\n\r"), 1u);
  EXPECT_EQ(ConnectAnswerReadLimit("x\r\n\n"), 4u);
}

// Opens a connection through `proxy` to a service that is never reached, and gives the error
// of the first call.
std::string FirstCallError(const vrex::testing::FakeProxy& proxy, std::chrono::milliseconds limit) {
  Config config;
  config.connect_timeout = limit;
  ProxyRoute route;
  route.server = ProxyServer{.host = "127.0.0.1", .port = std::to_string(proxy.port())};
  auto roots = RootCertificates::FromPem(vrex::testing::TestCerts::CaPem());
  auto connection = Connection::Dial("localhost:1", std::move(*roots), config, route);
  auto call = connection->StartCall("/protocol.Front/Login");
  connection->Close();
  return call ? "" : call.error().message();
}

TEST(ProxyTunnel, SilentProxyFailsAtTheConnectTimeout) {
  vrex::testing::FakeProxy proxy({.mode = vrex::testing::ProxyMode::kSilent});
  EXPECT_EQ(FirstCallError(proxy, 300ms),
            "rpc error: code = Unavailable desc = connection error: proxy did not answer CONNECT "
            "in time");
}

TEST(ProxyTunnel, EndlessAnswerIsCutAtTheSizeLimit) {
  vrex::testing::FakeProxy proxy({.mode = vrex::testing::ProxyMode::kFlood});
  EXPECT_EQ(FirstCallError(proxy, 20s),
            "rpc error: code = Unavailable desc = connection error: proxy answer to CONNECT is "
            "too long");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_EQ(proxy.Requests()[0]["target"], "localhost:1");
}

}  // namespace
}  // namespace vrex::rpc::grpc
