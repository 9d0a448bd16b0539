// Connecting, the network hint and the login call, as the user sees them: log lines and the
// process ending with a fatal line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/logger/logger.h"
#include "client/rpc/calls/login.h"
#include "client/rpc/connect.h"
#include "client/rpc/platform_text.h"
#include "tests/support/fake_front.h"

namespace vrex::rpc {
namespace {

using vrex::testing::FakeFront;
using vrex::testing::TestCerts;

// Log lines written while `body` runs.
template <class F>
std::vector<std::string> Logged(F body, logger::Level level = logger::Level::kInfo) {
  std::vector<std::string> lines;
  logger::Level old = logger::GetLevel();
  logger::SetLevel(level);
  logger::SetWriter([&](std::string_view line) { lines.emplace_back(line); });
  body();
  logger::SetWriter(nullptr);
  logger::SetLevel(old);
  return lines;
}

protocol::LoginRequest Request(const std::string& user) {
  protocol::LoginRequest r;
  r.set_revision(std::string(40, 'a'));
  r.set_platform(std::string(kPlatform));
  r.set_username(user);
  r.set_password("secret");
  return r;
}

class RpcDeathTest : public ::testing::Test {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(NetworkHint, NamesTheHostAndPortToCheck) {
  struct Case {
    std::string address;
    std::string hint;
  } cases[] = {
      {"front.example:10001",
       "please check your network connectivity by using 'ping front.example' and 'telnet "
       "front.example 10001'"},
      {"front.example", "please check your network connectivity by using 'ping front.example'"},
      {"a:b:c", "please check your network connectivity by using 'ping a' and 'telnet a b'"},
  };
  for (const Case& c : cases) {
    auto lines = Logged([&] { showCheckNetworkMessage(c.address); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("level=info msg=\"" + c.hint + "\""), std::string::npos) << lines[0];
  }
}

TEST(NewClient, NeverWaitsForTheNetworkAndLogsTheAddressAtDebug) {
  auto lines = Logged([] { Client c = newClient("127.0.0.1:1", TestCerts::CaPem()); },
                      logger::Level::kDebug);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("level=debug msg=\"trying to connect to 127.0.0.1:1\""),
            std::string::npos)
      << lines[0];
}

TEST(Platform, IsThisBuildsPlatform) {
  EXPECT_EQ(kPlatform, "linux amd64");
}

TEST_F(RpcDeathTest, CertificateBytesWithoutACertificateAreFatal) {
  EXPECT_EXIT(
      newClient("localhost:1", "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n"),
      ::testing::ExitedWithCode(1), "level=fatal msg=\"count not load TLS certificate\"");
}

TEST(Login, AcceptedLoginGivesTheResponseWithinFifteenSeconds) {
  FakeFront front(R"({"calls": {"Login": [{"send": {"success": true, "msg": "welcome",
      "token": "x.y.z", "restrictions": {"size_of_uploadable_file_chunk": 1048576}}}]}})");
  protocol::LoginResponse r = Login(front.address(), front.ca_pem(), Request("alice"));
  EXPECT_EQ(r.msg(), "welcome");
  EXPECT_EQ(r.token(), "x.y.z");
  EXPECT_EQ(r.restrictions().size_of_uploadable_file_chunk(), 1048576u);
  auto records = front.Records();
  ASSERT_FALSE(records.empty());
  EXPECT_GT(records[0]["timeout_ms"].get<int>(), 14000);
  EXPECT_LE(records[0]["timeout_ms"].get<int>(), 15000);
  auto sent = front.Messages("Login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["username"], "alice");
  EXPECT_EQ(sent[0]["platform"], "linux amd64");
}

TEST_F(RpcDeathTest, RefusedLoginIsFatalWithTheServicesMessage) {
  FakeFront front(R"({"calls": {"Login": [{"fail": "invalid password"}]}})");
  EXPECT_EXIT(Login(front.address(), front.ca_pem(), Request("alice")),
              ::testing::ExitedWithCode(1), "level=fatal msg=\"login failed: invalid password\"");
}

TEST_F(RpcDeathTest, OutdatedClientHandsOverToTheSelfUpdate) {
  FakeFront front(R"({"calls": {"Login": [{"update": "please update"}],
                                "GetClient": [{"fail": "no client for this platform"}]}})");
  EXPECT_EXIT(Login(front.address(), front.ca_pem(), Request("alice")),
              ::testing::ExitedWithCode(1), "level=fatal msg=\"no client for this platform\"");
}

TEST_F(RpcDeathTest, UnreachableServiceGetsTheHintThenTheFatalLine) {
  EXPECT_EXIT(Login("127.0.0.1:1", TestCerts::CaPem(), Request("alice")),
              ::testing::ExitedWithCode(1),
              "^time=[^\n]* level=info msg=\"please check your network connectivity by using 'ping "
              "127.0.0.1' and 'telnet 127.0.0.1 1'\"\n"
              "time=[^\n]* level=fatal msg=\"could not execute login: rpc error: code = "
              "Unavailable desc = connection error: dial tcp 127.0.0.1:1: connection refused\"");
}

TEST_F(RpcDeathTest, OtherCallFailuresGetNoHint) {
  FakeFront front(R"({"calls": {"Login": [{"status": {"code": 13, "message": "boom"}}]}})");
  EXPECT_EXIT(Login(front.address(), front.ca_pem(), Request("alice")),
              ::testing::ExitedWithCode(1),
              "^time=[^\n]* level=fatal msg=\"could not execute login: rpc error: code = Internal "
              "desc = boom\"");
}

}  // namespace
}  // namespace vrex::rpc
