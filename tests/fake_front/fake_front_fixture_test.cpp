// The fixture end to end: the service starts with a scenario, answers a real gRPC call over TLS
// (made by the Go probe), records what arrived, and stops.
#include <gtest/gtest.h>

#include "tests/support/fake_front.h"

namespace vrex::testing {
namespace {

// An empty address means the service's own; a caller passes another one to reach the same service
// by a different name. Each entry of sends becomes one "-send" argument, in order.
ProcessResult Probe(const FakeFront& front, const std::string& call,
                    const std::vector<std::string>& sends, const std::string& address = {}) {
  std::vector<std::string> argv = {BuildFile("fake-front-probe"),
                                   "-addr=" + (address.empty() ? front.address() : address),
                                   "-ca=" + front.ca_path().string(), "-call=" + call};
  for (const auto& s : sends) argv.push_back("-send=" + s);
  return RunProcess(argv);
}

TEST(FakeFrontFixture, AnswersFromTheScenarioAndRecordsTheRequest) {
  FakeFront front(R"({"calls": {"Internal": {
      "whoami": [{"say": "alice\n"}, {"log": "note"}],
      "*": [{"fail": "unknown command"}]}}})");
  ASSERT_GT(front.port(), 0);

  auto r = Probe(front, "Internal", {R"({"command": "whoami", "token": "t"})"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // The probe shows msg in Base64. A "log" step gives the same kind of reply as "say", marked by
  // server_side_log_message.
  EXPECT_EQ(r.out,
            "{\"success\":true,\"msg\":\"YWxpY2UK\"}\n"
            "{\"success\":true,\"server_side_log_message\":true,\"msg\":\"bm90ZQ==\"}\n"
            "status 0 \n")
      << r.err;

  auto messages = front.Messages("Internal");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], nlohmann::json::parse(R"({"command": "whoami", "token": "t"})"));
  auto records = front.Records();
  // At least an open, a message and a done record; the checks below index the first two and the
  // last.
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[0]["event"], "open");
  EXPECT_EQ(records[0]["encoding"], "snappy");
  EXPECT_EQ(records[1]["compressed"], true);
  EXPECT_EQ(records.back()["event"], "done");
  EXPECT_EQ(records.back()["code"], 0);

  // Same service, another key: the default steps.
  r = Probe(front, "Internal", {R"({"command": "teams"})"}, front.ip_address());
  EXPECT_EQ(r.status, 0) << r.err;
  // "teams" has no entry of its own, so the "*" steps answer. A "fail" step is a reply without
  // success, while the call itself still ends with status 0.
  EXPECT_EQ(r.out, "{\"msg\":\"dW5rbm93biBjb21tYW5k\"}\nstatus 0 \n");
}

// One flag drives both checks: the probe succeeds only with the accepted certificate, and only
// then does the service record a message.
TEST(FakeFrontFixture, PresentsTheChosenCertificate) {
  struct Case {
    ServerCert cert;
    bool trusted;
  } cases[] = {{ServerCert::kLocalhost, true},
               {ServerCert::kOtherHost, false},
               {ServerCert::kUntrusted, false}};
  for (const auto& c : cases) {
    FakeFront front(R"({"calls": {"Login": [{"say": "ok"}]}})", {.cert = c.cert});
    auto r = Probe(front, "Login", {R"({"username": "u"})"});
    EXPECT_EQ(r.status == 0, c.trusted) << static_cast<int>(c.cert) << r.out << r.err;
    // An untrusted service never sees the request.
    EXPECT_EQ(front.Messages().size(), c.trusted ? 1u : 0u);
  }
}

// A bad scenario makes the constructor throw, and the text names the offending step. Reaching FAIL
// means that no exception came.
TEST(FakeFrontFixture, ReportsAScenarioMistake) {
  try {
    FakeFront front(R"({"calls": {"Internal": [{"shout": "x"}]}})");
    FAIL() << "started with a bad scenario";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("unknown step kind \"shout\""), std::string::npos)
        << e.what();
  }
}

TEST(FakeFrontFixture, StopsByItself) {
  FakeFront front(R"({})", {.time_limit = std::chrono::seconds(1)});
  // The service ends itself after one second; the wait of 30 leaves room for a slow machine.
  ASSERT_TRUE(front.WaitForExit(std::chrono::seconds(30)));
  auto r = Probe(front, "Login", {"{}"});
  EXPECT_NE(r.status, 0);
  // 14 is the gRPC status UNAVAILABLE: nothing listens at the address any more.
  EXPECT_NE(r.out.find("status 14"), std::string::npos) << r.out << r.err;
}

// Lengths zero to four cover each amount of padding. The last string contains a zero byte, so its
// length is given explicitly.
TEST(FakeFrontFixture, Base64RoundTrip) {
  for (const std::string& s :
       {std::string(), std::string("a"), std::string("ab"), std::string("abc"), std::string("abcd"),
        std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(s)), s);
  }
  EXPECT_EQ(Base64Encode("hello"), "aGVsbG8=");
  // Three characters are not a full group of four, and decoding refuses them instead of returning
  // a partial result.
  EXPECT_THROW(Base64Decode("abc"), std::runtime_error);
}

}  // namespace
}  // namespace vrex::testing
