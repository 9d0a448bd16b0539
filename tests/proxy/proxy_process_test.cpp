// The client behind an HTTP proxy: login and commands through the tunnel, NO_PROXY exemptions,
// credentials that reach the proxy decoded and nowhere else, and every way the proxy can fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_front.h"
#include "tests/support/fake_proxy.h"
#include "tests/support/logged_in.h"
#include "tests/support/refusing_port.h"

namespace vrex::testing {
namespace {

// Must be defined before kScenario, which splices it in while both are being initialised, in the
// order of their definitions. It goes into a JSON string as it stands, so a token with a quote or
// a backslash would break the scenario.
const std::string kToken =
    "eyJhbGciOiJub25lIn0.eyJhdWQiOiJ1LTEiLCJlaWQiOiJhbGljZSIsImx2bCI6MH0.sig";

// The `\n` inside the raw strings is a JSON escape, so it becomes a line break only when the
// scenario is parsed. The two "say" steps together make the output that the tests compare whole:
// "NAME  STATUS\na/b/c running\n".
const std::string kScenario = R"({"calls": {
  "Login": [{"send": {"success": true, "msg": "Welcome, alice", "token": ")" +
                              kToken + R"(",
             "restrictions": {"size_of_uploadable_file_chunk": 1048576}}}],
  "ExecuteInteractive": [{"say": "NAME  STATUS\n"}, {"say": "a/b/c running\n"}]}})";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The environment of a run: no proxy variable of the test's own environment, then `set`.
ProcessOptions WithEnv(std::vector<std::string> set) {
  ProcessOptions options;
  // Both spellings go, because a NO_PROXY or https_proxy inherited from the developer's shell
  // would change the route under test. The tests put some of these same names into `set`, so they
  // rely on env_set winning over env_unset.
  options.env_unset = {"HTTPS_PROXY", "https_proxy", "NO_PROXY",  "no_proxy",
                       "HTTP_PROXY",  "http_proxy",  "ALL_PROXY", "all_proxy"};
  options.env_set = std::move(set);
  options.timeout = std::chrono::seconds(30);
  return options;
}

std::string Hint(const std::string& host, const std::string& port) {
  return "level=info msg=\"please check your network connectivity by using 'ping " + host +
         "' and 'telnet " + host + " " + port + "'\"";
}

TEST(ProxyTest, LoginAndAStreamedCommandGoThroughTheTunnel) {
  FakeFront front(kScenario);
  FakeProxy proxy;
  TempDir auth;
  // Both runs share these options: the second finds what the login stored only because
  // VREX_AUTH_DIR is the same directory.
  ProcessOptions options =
      WithEnv({"VREX_AUTH_DIR=" + auth.str(), "HTTPS_PROXY=" + proxy.address()});
  ProcessResult r = RunProcess({VrexBinary(), "login", "-c", front.ca_path().string(), "-u",
                                "alice", "-p", "pw", front.address()},
                               options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "level=info msg=\"Welcome, alice\"")) << r.err;

  r = RunProcess({VrexBinary(), "ps"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "NAME  STATUS\na/b/c running\n");

  // Each call tunnelled once to the service's own address, which the service then served.
  auto requests = proxy.Requests();
  // One CONNECT for the login and one for the command. The count is asserted, not just expected,
  // because a loop over an empty list would check nothing and still pass.
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& q : requests) {
    EXPECT_EQ(q["request_line"], "CONNECT " + front.address() + " HTTP/1.1");
    EXPECT_EQ(q["host"], front.address());
    // The proxy URL has no user part, so the client must not make up an authorization header.
    EXPECT_FALSE(q.contains("authorization"));
    EXPECT_EQ(q["answer"], "200 Connection established");
  }
  ASSERT_EQ(front.Messages("Login").size(), 1u);
  EXPECT_EQ(front.Messages("Login")[0]["username"], "alice");
  ASSERT_EQ(front.Messages("ExecuteInteractive").size(), 1u);
  EXPECT_EQ(front.Messages("ExecuteInteractive")[0]["command"], "ps");
}

TEST(ProxyTest, NoProxyEntriesThatMatchTheServiceBypassTheProxy) {
  FakeFront front(kScenario);
  // A proxy that refuses everything tells the two routes apart: a run can succeed only by going
  // round it, and a run that uses it fails with 403.
  FakeProxy proxy({.mode = ProxyMode::kRefuse});
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  const std::string port = std::to_string(front.port());
  // The matching entries cover the bare name, a leading dot, the wildcard, a name with the right
  // port, and a list with a space after the comma and other letter case. The others fail on one
  // point each: a port one too high, an address instead of the name, and "calhost", which ends
  // "localhost" but does not start at a label boundary.
  const struct {
    std::string no_proxy;
    bool bypass;
  } cases[] = {
      {"NO_PROXY=localhost", true},
      {"NO_PROXY=.localhost", true},
      {"NO_PROXY=*", true},
      {"NO_PROXY=localhost:" + port, true},
      {"no_proxy=other.example, LOCALHOST", true},
      {"NO_PROXY=localhost:" + std::to_string(front.port() + 1), false},
      {"NO_PROXY=127.0.0.1", false},  // names are not resolved to match addresses
      {"NO_PROXY=calhost", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.no_proxy);
    // The proxy is shared by all the cases and its record keeps growing, so each case compares
    // with the count taken just before its run.
    const size_t before = proxy.Requests().size();
    ProcessResult r = login.Run({"ps"}, WithEnv({"HTTPS_PROXY=" + proxy.address(), c.no_proxy}));
    if (c.bypass) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, "NAME  STATUS\na/b/c running\n");
      EXPECT_EQ(proxy.Requests().size(), before);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(Contains(r.err, "proxy refused CONNECT: HTTP/1.1 403 Forbidden")) << r.err;
      EXPECT_EQ(proxy.Requests().size(), before + 1);
    }
  }
}

TEST(ProxyTest, CredentialsReachTheProxyDecodedAndShowNowhereEvenWhenTracing) {
  FakeFront front(kScenario);
  const std::string user = "dev@corp";
  // Holds characters with a meaning in a URL: the colon also separates user from password, and the
  // percent sign starts an escape. Decoding twice or splitting after decoding would give other
  // credentials.
  const std::string password = "p:ss w%rd!";
  FakeProxy proxy({.demand_user = user, .demand_password = password});
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  // Only the colon between user and password is left bare. %40 stands for "@", %3A for ":", %20
  // for a space, %25 for "%" and %21 for "!", so "p%3Ass%20w%25rd%21" decodes to "p:ss w%rd!".
  const std::string encoded = "dev%40corp:p%3Ass%20w%25rd%21";
  ProcessResult r = login.Run(
      {"--trace", "ps"},
      WithEnv({"HTTPS_PROXY=http://" + encoded + "@127.0.0.1:" + std::to_string(proxy.port())}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "NAME  STATUS\na/b/c running\n");
  // The trace line names the proxy by host and port alone, without the user part of the URL, and
  // says which variable it came from.
  EXPECT_TRUE(Contains(r.err, "level=debug msg=\"using proxy " + proxy.address() +
                                  " from HTTPS_PROXY for " + front.address() + "\""))
      << r.err;
  auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["user"], user);
  EXPECT_EQ(requests[0]["password"], password);
  // The header is built from the decoded pair. Encoding the URL's own spelling would give another
  // Base64 text, and the proxy would not recognise it.
  EXPECT_EQ(requests[0]["authorization"], "Basic " + Base64Encode(user + ":" + password));

  // Wrong credentials: refused, and still not shown.
  r = login.Run({"--trace", "ps"},
                WithEnv({"https_proxy=http://dev%40corp:wrong-pw-77@" + proxy.address()}));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err,
                       "proxy refused CONNECT: HTTP/1.1 407 Proxy Authentication "
                       "Required"))
      << r.err;
  for (const std::string& secret : {password, std::string("p%3Ass"), std::string("wrong-pw-77"),
                                    std::string("corp:"), Base64Encode(user + ":" + password)}) {
    EXPECT_FALSE(Contains(r.out + r.err, secret)) << secret;
  }
}

TEST(ProxyTest, RefusalsEndTheCommandWithTheProxysStatusLineAndTheProxyHint) {
  FakeFront front(kScenario);
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  // The first proxy refuses whatever it is asked. The second wants credentials that the URL below
  // does not carry, which gives 407 instead of 403.
  const struct {
    FakeProxyOptions options;
    std::string status_line;
  } cases[] = {
      {{.mode = ProxyMode::kRefuse}, "HTTP/1.1 403 Forbidden"},
      {{.demand_user = "alice", .demand_password = "pw"},
       "HTTP/1.1 407 Proxy Authentication Required"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status_line);
    // A fresh proxy for each case, so its record starts empty and the count of 1 below also shows
    // that a refusal is not tried again.
    FakeProxy proxy(c.options);
    ProcessResult r = login.Run({"ps"}, WithEnv({"HTTPS_PROXY=" + proxy.address()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, Hint("127.0.0.1", std::to_string(proxy.port())))) << r.err;
    EXPECT_TRUE(Contains(r.err, FatalLine("could not execute interactive: rpc error: code = "
                                          "Unavailable desc = connection error: proxy refused "
                                          "CONNECT: " +
                                          c.status_line)))
        << r.err;
    EXPECT_EQ(proxy.Requests().size(), 1u);
  }
  // Checked once after both cases: a refused CONNECT leaves no tunnel, so nothing may have reached
  // the service, not even a connection that it would record.
  EXPECT_TRUE(front.Records().empty());
}

TEST(ProxyTest, UnreachableProxyGetsTheHintNamingTheProxy) {
  FakeFront front(kScenario);
  RefusingPort closed;
  const std::string port = std::to_string(closed.port());
  // Runs the login itself with an empty directory instead of using LoggedIn, so the failure is
  // reported for "login" and not for an interactive command.
  TempDir auth;
  ProcessResult r =
      RunProcess({VrexBinary(), "login", "-c", front.ca_path().string(), "-u", "alice", "-p", "pw",
                  front.address()},
                 WithEnv({"VREX_AUTH_DIR=" + auth.str(), "HTTPS_PROXY=http://127.0.0.1:" + port}));
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, Hint("127.0.0.1", port) + "\n")) << r.err;
  EXPECT_FALSE(Contains(r.err, "ping localhost")) << r.err;
  EXPECT_TRUE(Contains(r.err, FatalLine("could not execute login: rpc error: code = Unavailable "
                                        "desc = connection error: proxy: dial tcp 127.0.0.1:" +
                                        port + ": connection refused")))
      << r.err;
  EXPECT_TRUE(front.Records().empty());
}

TEST(ProxyTest, OtherProxySchemesAreRefusedNamingTheVariableAndScheme) {
  FakeFront front(kScenario);
  // A working proxy, so that a client which ignored the scheme and connected anyway would show up
  // in its record.
  FakeProxy proxy;
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  const struct {
    std::string variable, value, scheme;
  } cases[] = {
      {"HTTPS_PROXY", "https://" + proxy.address(), "https"},
      {"https_proxy", "socks5://user:pw@" + proxy.address(), "socks5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ProcessResult r = login.Run({"ps"}, WithEnv({c.variable + "=" + c.value}));
    EXPECT_EQ(r.status, 1);
    // The message is itself quoted in the log line, so the quotes around the scheme arrive
    // escaped. The output reads `unsupported proxy scheme \"socks5\" in https_proxy`, with the
    // variable in the spelling that was set.
    EXPECT_TRUE(Contains(r.err, "desc = connection error: unsupported proxy scheme \\\"" +
                                    c.scheme + "\\\" in " + c.variable +
                                    ": only http proxies are supported\"\n"))
        << r.err;
    EXPECT_FALSE(Contains(r.err, "please check your network")) << r.err;  // nothing to check
  }
  // The scheme is rejected before anything is dialled: neither the proxy nor the service saw a
  // request.
  EXPECT_TRUE(proxy.Requests().empty());
  EXPECT_TRUE(front.Records().empty());
}

TEST(ProxyTest, TheServicesCertificateIsStillCheckedThroughTheTunnel) {
  const struct {
    ServerCert cert;
    std::string reason;
  } cases[] = {
      {ServerCert::kOtherHost, "tls: certificate verify failed: hostname mismatch"},
      {ServerCert::kUntrusted, "tls: certificate verify failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    FakeFront front(kScenario, {.cert = c.cert});
    FakeProxy proxy;
    // ca_pem() gives the trusted CA whatever certificate the service presents, so kUntrusted fails
    // on its signer and kOtherHost on its name.
    LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
    ProcessResult r = login.Run({"ps"}, WithEnv({"HTTPS_PROXY=" + proxy.address()}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    // The tunnel itself was set up, so the failure comes from the TLS handshake inside it. The
    // assertion also guards the index on the next line.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0]["target"], front.address());
    // Looks at messages and not at all records, since the connection does reach the service here;
    // what must not arrive is a call.
    EXPECT_TRUE(front.Messages().empty());
  }
}

}  // namespace
}  // namespace vrex::testing
