// The login call, as the user sees it: log lines and the errors that end the command.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "client/rpc/calls/login.h"
#include "tests/support/fake_front.h"
#include "tests/support/logged_lines.h"

namespace vrex::rpc {
namespace {

using vrex::testing::FakeFront;
using vrex::testing::Logged;
using vrex::testing::TestCerts;

protocol::LoginRequest Request(const std::string& user) {
  protocol::LoginRequest r;
  r.set_revision(std::string(40, 'a'));
  r.set_platform("linux amd64");
  r.set_username(user);
  r.set_password("secret");
  return r;
}

TEST(Login, AcceptedLoginGivesTheResponseWithinFifteenSeconds) {
  FakeFront front(R"({"calls": {"Login": [{"send": {"success": true, "msg": "welcome",
      "token": "x.y.z", "restrictions": {"size_of_uploadable_file_chunk": 1048576}}}]}})");
  Result<protocol::LoginResponse> answer = Login(front.address(), front.ca_pem(), Request("alice"));
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  const protocol::LoginResponse& r = *answer;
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

// The failing logins: what the command ends with, and what is logged before.
TEST(Login, FailuresGiveTheirErrorsAndOnlyUnavailableGetsTheHint) {
  struct Case {
    std::string name;
    std::string scenario;  // none: nothing listens
    ErrorKind kind;
    std::string message;
    std::vector<std::string> logged;
  } cases[] = {
      {"refused",
       R"({"calls": {"Login": [{"fail": "invalid password"}]}})",
       ErrorKind::kFailed,
       "login failed: invalid password",
       {}},
      {"other call failure",
       R"({"calls": {"Login": [{"status": {"code": 13, "message": "boom"}}]}})",
       ErrorKind::kFailed,
       "could not execute login: rpc error: code = Internal desc = boom",
       {}},
      {"unreachable",
       "",
       ErrorKind::kFailed,
       "could not execute login: rpc error: code = Unavailable desc = connection error: dial tcp "
       "127.0.0.1:1: connection refused",
       {"level=info msg=\"please check your network connectivity by using 'ping 127.0.0.1' and "
        "'telnet 127.0.0.1 1'\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<FakeFront> front;
    if (!c.scenario.empty()) front.emplace(c.scenario);
    const std::string address = front ? front->address() : "127.0.0.1:1";
    const std::string ca = front ? front->ca_pem() : TestCerts::CaPem();
    std::optional<Result<protocol::LoginResponse>> answer;
    auto lines = Logged([&] { answer.emplace(Login(address, ca, Request("alice"))); });
    ASSERT_FALSE(answer->ok());
    EXPECT_EQ(answer->error().kind(), c.kind);
    EXPECT_EQ(answer->error().message(), c.message);
    ASSERT_EQ(lines.size(), c.logged.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find(c.logged[i]), std::string::npos) << lines[i];
    }
  }
}

TEST(Login, OutdatedClientAsksForAnUpdateFromTheSameService) {
  FakeFront front(R"({"calls": {"Login": [{"update": "please update"}]}})");
  Result<protocol::LoginResponse> answer = Login(front.address(), front.ca_pem(), Request("alice"));
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error().kind(), ErrorKind::kNeedsUpdate);
  const UpdateSource* source = answer.error().update_source();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->address, front.address());
  EXPECT_EQ(source->certificate, front.ca_pem());
}

}  // namespace
}  // namespace vrex::rpc
