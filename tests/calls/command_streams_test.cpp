// The command streams as a user sees them: the driver (stream_driver.cpp) runs ExecuteInteractive
// or Internal with a stored login record against the fake Front service.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fake_front.h"
#include "tests/support/process.h"

namespace {

using nlohmann::json;
using vrex::testing::Base64Encode;
using vrex::testing::FakeFront;
using vrex::testing::ProcessOptions;
using vrex::testing::ProcessResult;
using vrex::testing::RunProcess;
using vrex::testing::TempDir;

constexpr const char* kToken = "h34d.cl41ms.s1gn";

// A login directory holding a stored login record for `address`.
class StoredLogin {
 public:
  StoredLogin(const std::string& address, const std::string& encoding) {
    json record = json::object();
    record["serverAddress"] = address;
    record["certificate"] = Base64Encode(vrex::testing::TestCerts::CaPem());
    record["token"] = kToken;
    record["encoding"] = encoding;
    record["sizeOfUploadableFileChunk"] = 1048576;
    vrex::testing::WriteFile(dir_.path() / ".vrex_auth", record.dump() + "\n");
  }
  std::string env() const { return "VREX_AUTH_DIR=" + dir_.str(); }

 private:
  TempDir dir_;
};

ProcessResult Drive(const StoredLogin& login, std::vector<std::string> args,
                    ProcessOptions options = {}) {
  args.insert(args.begin(), STREAM_DRIVER);
  options.env_set.push_back(login.env());
  options.timeout = std::chrono::seconds(30);
  return RunProcess(args, options);
}

json Scenario(const std::string& call, const json& steps) {
  return json{{"calls", {{call, steps}, {"GetClient", json::array({{{"fail", "no update"}}})}}}};
}

json Say(const std::string& text) {
  return {{"say", text}};
}
// An output message with any bytes, also ones that are no whole UTF-8 text.
json SayBytes(const std::string& bytes) {
  return {{"send", {{"success", true}, {"msg", Base64Encode(bytes)}}}};
}

struct StreamCase {
  std::string name = {};
  std::string call = {};  // "interactive" or "internal"
  json steps = {};
  std::string encoding = "UTF-8";
  bool raw = false;  // conversion off
  int status = 0;
  std::string out = {};  // standard output, exactly
  std::vector<std::string> err_has = {};
  std::vector<std::string> err_lacks = {};
};

std::string CallName(const std::string& call) {
  return call == "internal" ? "Internal" : "ExecuteInteractive";
}

TEST(CommandStreamsTest, AnswersEndTheCommandAsTheServiceSays) {
  // U+AC00 is EA B0 80 in UTF-8 and B0 A1 in code page 949.
  const std::string ga = "\xEA\xB0\x80";
  const std::string fatal = "level=fatal";
  const std::vector<StreamCase> cases = {
      {.name = "only the end of the stream",
       .call = "interactive",
       .steps = json::array(),
       .err_lacks = {"level="}},
      {.name = "internal: only the end",
       .call = "internal",
       .steps = json::array(),
       .err_lacks = {"level="}},
      {.name = "output split over messages",
       .call = "interactive",
       .steps = {Say("a"), Say("b\n"), SayBytes(""), Say("c")},
       .out = "ab\nc"},
      {.name = "server log line is a warning",
       .call = "interactive",
       .steps = {Say("a\n"), {{"log", "from server"}}, Say("b\n")},
       .out = "a\nb\n",
       .err_has = {"level=warning msg=\"from server\""}},
      {.name = "internal: server log line is output",
       .call = "internal",
       .steps = {Say("a\n"), {{"log", "from server"}}, Say("b\n")},
       .out = "a\nfrom serverb\n",
       .err_lacks = {"level="}},
      {.name = "failure after output",
       .call = "interactive",
       .steps = {Say("partial\n"), {{"fail", "no such session"}}, Say("never\n")},
       .status = 1,
       .out = "partial\n",
       .err_has = {fatal + " msg=\"no such session\""}},
      {.name = "internal: failure after output",
       .call = "internal",
       .steps = {Say("partial\n"), {{"fail", "no such user"}}},
       .status = 1,
       .out = "partial\n",
       .err_has = {fatal + " msg=\"no such user\""}},
      // Whatever the self-update does, the call is given up and its message is not the verdict.
      {.name = "client outdated",
       .call = "interactive",
       .steps = {Say("before\n"), {{"update", "update me"}}, Say("never\n")},
       .status = 1,
       .out = "before\n",
       .err_has = {fatal},
       .err_lacks = {"update me"}},
      {.name = "internal: client outdated",
       .call = "internal",
       .steps = {{{"update", "update me"}}, Say("never\n")},
       .status = 1,
       .err_has = {fatal},
       .err_lacks = {"update me"}},
      {.name = "failure text is not converted",
       .call = "interactive",
       .steps = {{{"fail", "\xEC\x97\x86\xEC\x9D\x8C"}}},
       .encoding = "CP949",
       .status = 1,
       .err_has = {fatal + " msg=\"\xEC\x97\x86\xEC\x9D\x8C\""}},
      {.name = "CP949: a cut character prints whole with the second message",
       .call = "interactive",
       .steps = {SayBytes("a" + ga.substr(0, 1)), SayBytes(ga.substr(1) + "b\n")},
       .encoding = "CP949",
       .out = "a\xB0\xA1"
              "b\n"},
      {.name = "CP949: bytes still held at the end are not printed",
       .call = "interactive",
       .steps = {SayBytes("x" + ga.substr(0, 2))},
       .encoding = "CP949",
       .out = "x"},
      {.name = "internal: always converted",
       .call = "internal",
       .steps = {SayBytes(ga.substr(0, 2)), SayBytes(ga.substr(2) + "\n")},
       .encoding = "CP949",
       .out = "\xB0\xA1\n"},
      {.name = "conversion off: raw bytes",
       .call = "interactive",
       .steps = {SayBytes("a" + ga.substr(0, 1)), SayBytes(ga.substr(1) + "b\n")},
       .encoding = "CP949",
       .raw = true,
       .out = "a" + ga + "b\n"},
      {.name = "conversion off: the encoding is not looked at",
       .call = "interactive",
       .steps = {Say("x\n")},
       .encoding = "latin1",
       .raw = true,
       .out = "x\n"},
      {.name = "character missing from code page 949",
       .call = "interactive",
       .steps = {Say("ok\n"), Say("a\xF0\x9F\x98\x80")},
       .encoding = "CP949",
       .status = 1,
       .out = "ok\n",
       .err_has = {fatal + " msg=\"invalid character encoding(UTF-8 to CP949): "
                           "[97 240 159 152 128]\""}},
      {.name = "unknown stored encoding",
       .call = "interactive",
       .steps = {Say("x\n")},
       .encoding = "latin1",
       .status = 2,
       .err_has = {"invalid character encoding\n"},
       .err_lacks = {"level="}},
      {.name = "internal: unknown stored encoding",
       .call = "internal",
       .steps = {Say("x\n")},
       .encoding = "EUC-KR",
       .status = 2,
       .err_has = {"invalid character encoding\n"}},
      {.name = "service ends the call with an error",
       .call = "interactive",
       .steps = {Say("a"), {{"status", {{"code", 13}, {"message", "boom"}}}}},
       .status = 1,
       .out = "a",
       .err_has = {fatal + " msg=\"execute interactive failed: rpc error: code = Internal desc "
                           "= boom\""}},
      {.name = "internal: service ends the call with an error",
       .call = "internal",
       .steps = {{{"status", {{"code", 7}, {"message", "no"}}}}},
       .status = 1,
       .err_has = {fatal + " msg=\"execute internal failed: rpc error: code = PermissionDenied "
                           "desc = no\""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFront front(Scenario(CallName(c.call), c.steps).dump());
    StoredLogin login(front.address(), c.encoding);
    std::vector<std::string> args = {c.call};
    if (c.raw) args.push_back("--raw");
    args.insert(args.end(), {"logs", "alice/proj/1"});
    ProcessResult r = Drive(login, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    for (const auto& text : c.err_has) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    for (const auto& text : c.err_lacks) EXPECT_EQ(r.err.find(text), std::string::npos) << r.err;

    // The service got the request exactly once, with the stored token set.
    auto messages = front.Messages(CallName(c.call));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].value("token", ""), kToken);
    EXPECT_EQ(messages[0].value("command", ""), "logs");
    EXPECT_EQ(messages[0].value("arguments", json::array()), json::array({"alice/proj/1"}));
  }
}

TEST(CommandStreamsTest, UnreachableServiceGivesTheNetworkHintFirst) {
  // Nothing listens on port 1 of the loopback interface.
  for (const auto& [call, message] :
       {std::pair{"interactive", "could not execute interactive: rpc error: code = Unavailable"},
        std::pair{"internal", "could not execute internal: rpc error: code = Unavailable"}}) {
    SCOPED_TRACE(call);
    StoredLogin login("localhost:1", "UTF-8");
    ProcessResult r = Drive(login, {call, "ps"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    size_t hint = r.err.find(
        "level=info msg=\"please check your network connectivity by using "
        "'ping localhost' and 'telnet localhost 1'\"");
    size_t fatal = r.err.find(std::string("level=fatal msg=\"") + message);
    ASSERT_NE(hint, std::string::npos) << r.err;
    ASSERT_NE(fatal, std::string::npos) << r.err;
    EXPECT_LT(hint, fatal);
  }
}

TEST(CommandStreamsTest, CtrlCStopsTheCommandOnAFreshLine) {
  // Output keeps coming for ten seconds; Ctrl-C comes after the first of it.
  json streaming = json::array();
  for (int i = 0; i < 100; ++i) {
    streaming.push_back(Say("tick\n"));
    streaming.push_back({{"sleep", 100}});
  }
  for (const auto& [call, steps] :
       {std::pair{std::string("interactive"), streaming},
        std::pair{std::string("internal"), json{Say("partial"), {{"hang", true}}}}}) {
    SCOPED_TRACE(call);
    FakeFront front(Scenario(CallName(call), steps).dump());
    StoredLogin login(front.address(), "UTF-8");
    ProcessOptions options;
    // Pressed once the user has seen output: the call is under way.
    options.interrupt_on_output = call == "internal" ? "partial" : "tick\n";
    ProcessResult r = Drive(login, {call, "ps"}, options);
    EXPECT_EQ(r.status, 1) << r.err;
    // Everything printed before stays; the line end comes last, nothing after it.
    if (call == "internal") {
      EXPECT_EQ(r.out, "partial\n");
    } else {
      ASSERT_GE(r.out.size(), 6u);
      std::string ticks = r.out.substr(0, r.out.size() - 1);
      EXPECT_EQ(r.out.back(), '\n');
      for (size_t i = 0; i < ticks.size(); i += 5) EXPECT_EQ(ticks.substr(i, 5), "tick\n");
    }
    EXPECT_NE(r.err.find("level=info msg=\"ps aborted: Interrupted by user\""), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("level=fatal"), std::string::npos) << r.err;
    // The client simply went away: the service sees the call break, not end.
    EXPECT_TRUE(front.WaitFor(
        [](const json& rec) { return rec["event"] == "gone" || rec["event"] == "error"; }));
  }
}

std::vector<std::string> Unhex(const std::string& lines) {
  std::vector<std::string> texts;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    std::string bytes;
    for (size_t i = 0; i + 1 < line.size(); i += 2) {
      bytes.push_back(static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16)));
    }
    texts.push_back(bytes);
  }
  return texts;
}

TEST(CommandStreamsTest, OutputChannelGetsEachPrintedTextInOrder) {
  const std::string ga = "\xEA\xB0\x80";
  json steps = {Say("first\n"),
                {{"log", "not output"}},
                SayBytes(""),
                SayBytes("a" + ga.substr(0, 1)),
                SayBytes(ga.substr(1) + "\n")};
  struct Case {
    bool raw;
    std::vector<std::string> texts;
  };
  for (const Case& c : {Case{false, {"first\n", "", "a", "\xB0\xA1\n"}},
                        Case{true, {"first\n", "", "a" + ga.substr(0, 1), ga.substr(1) + "\n"}}}) {
    SCOPED_TRACE(c.raw ? "conversion off" : "CP949");
    FakeFront front(Scenario("ExecuteInteractive", steps).dump());
    StoredLogin login(front.address(), "CP949");
    TempDir scratch;
    std::string channel_file = (scratch.path() / "texts").string();
    std::vector<std::string> args = {"interactive", "--channel", channel_file, "plot", "a/b/1"};
    if (c.raw) args.insert(args.begin() + 1, "--raw");
    ProcessResult r = Drive(login, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string printed;
    for (const auto& text : c.texts) printed += text;
    EXPECT_EQ(r.out, printed);
    EXPECT_EQ(Unhex(vrex::testing::ReadFile(channel_file)), c.texts);
  }
}

}  // namespace
