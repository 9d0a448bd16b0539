// What reaches the service for a command line: the command, the arguments as typed, and one
// typed flag per option that differs from its default, in option-name order whatever the order
// on the command line. Client-only switches never travel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/logged_in.h"

namespace vrex::testing {
namespace {

using nlohmann::json;

// Both calls end at once, successfully, after taking the request.
const char* const kSilentService = R"({"calls": {"ExecuteInteractive": [], "Internal": []}})";

struct Sent {
  std::string call;
  json message;
};

Sent RunAgainstService(int level, const std::vector<std::string>& args) {
  FakeFront front(kSilentService);
  LoggedIn login({.level = level, .address = front.address(), .ca_pem = front.ca_pem()});
  ProcessResult r = login.Run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<json> messages = front.Messages();
  if (messages.size() != 1) {
    ADD_FAILURE() << messages.size() << " messages; " << r.err;
    return {};
  }
  return {front.Records().front().value("call", ""), messages.front()};
}

TEST(RequestTest, OptionsOfEveryKindReachTheServiceAsTypedFlags) {
  const struct {
    int level;
    std::vector<std::string> args;
    std::string call;
    std::string command;
    json arguments;
    json flags;
  } cases[] = {
      {0,
       {"ps", "-a"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varBool": {"name": "all"}}])"_json},
      {0,
       {"ps", "--all=false", "-j"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varBool": {"name": "json-return"}}])"_json},
      // Given out of order, combined and in every spelling; sent in name order.
      {0,
       {"ps", "--userid=bob", "-n", "5", "-aj", "--since", "7"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varBool": {"name": "all"}}, {"varBool": {"name": "json-return"}},
           {"varUint32": {"name": "last", "value": 5}}, {"varUint32": {"name": "since", "value": 7}},
           {"varString": {"name": "userid", "value": "bob"}}])"_json},
      // The counts "ps" allows: 1 (levels 0-2) and 3 (level 0).
      {2,
       {"ps", "-v"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varCount": {"name": "verbose", "value": 1}}])"_json},
      {0,
       {"ps", "-vvv"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varCount": {"name": "verbose", "value": 3}}])"_json},
      {0,
       {"ps", "-v", "--verbose", "-v"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varCount": {"name": "verbose", "value": 3}}])"_json},
      {0,
       {"ps", "--verbose=3"},
       "ExecuteInteractive",
       "ps",
       json::array(),
       R"([{"varCount": {"name": "verbose", "value": 3}}])"_json},
      // The counts "status" allows: 1 (levels 0-4) and 2 (levels 0-2).
      {4,
       {"status", "-v", "-r"},
       "ExecuteInteractive",
       "status",
       json::array(),
       R"([{"varBool": {"name": "realm"}}, {"varCount": {"name": "verbose", "value": 1}}])"_json},
      {2,
       {"status", "-vv"},
       "ExecuteInteractive",
       "status",
       json::array(),
       R"([{"varCount": {"name": "verbose", "value": 2}}])"_json},
      // Signed numbers, a range within its bounds, an option given at its default (no flag).
      {0,
       {"fork", "a/b/c", "--cpus=4", "--memory", "24G", "-g", "2"},
       "ExecuteInteractive",
       "fork",
       R"(["a/b/c"])"_json,
       R"([{"varInt32": {"name": "cpus", "value": 4}},
           {"varInt32": {"name": "gpus", "value": 2}}])"_json},
      {0,
       {"automl", "agentlogs", "--hide-client-log", "--tail=-5", "agent1"},
       "ExecuteInteractive",
       "automl agentlogs",
       R"(["agent1"])"_json,
       R"([{"varInt32": {"name": "tail", "value": -5}}])"_json},
      // hide-client-log belongs to the client.
      {4,
       {"logs", "s/n/1", "--hide-client-log", "-f", "--tail", "20"},
       "ExecuteInteractive",
       "logs",
       R"(["s/n/1"])"_json,
       R"([{"varBool": {"name": "follow"}}, {"varString": {"name": "tail", "value": "20"}}])"_json},
      {4,
       {"stop", "a/b/c", "d/e/f", "-t", "3"},
       "ExecuteInteractive",
       "stop",
       R"(["a/b/c", "d/e/f"])"_json,
       R"([{"varUint32": {"name": "signal-timeout", "value": 3}}])"_json},
      // Arguments after "--" are arguments even when they look like options.
      {0,
       {"exec", "a/b/c", "--", "python", "-c", "1"},
       "ExecuteInteractive",
       "exec",
       R"(["a/b/c", "python", "-c", "1"])"_json,
       json::array()},
      {2,
       {"publish", "a/b/c", "ckpt", "8080", "--registry", "r.example"},
       "ExecuteInteractive",
       "publish",
       R"(["a/b/c", "ckpt", "8080"])"_json,
       R"([{"varString": {"name": "registry", "value": "r.example"}}])"_json},
      {3,
       {"dataset", "ls", "-s", "--userid", "bob"},
       "ExecuteInteractive",
       "dataset ls",
       json::array(),
       R"([{"varBool": {"name": "sort"}}, {"varString": {"name": "userid", "value": "bob"}}])"_json},
      {4, {"whoami"}, "Internal", "whoami", json::array(), json::array()},
      {0,
       {"ban", "user", "add", "bob", "carol"},
       "Internal",
       "ban user add",
       R"(["bob", "carol"])"_json,
       json::array()},
      {0,
       {"ban", "ip", "rm", "10.0.0.1~10.0.0.9"},
       "Internal",
       "ban ip rm",
       R"(["10.0.0.1~10.0.0.9"])"_json,
       json::array()},
      {2,
       {"permission", "add", "bob", "Alice"},
       "Internal",
       "permission add",
       R"(["bob", "Alice"])"_json,
       json::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    Sent sent = RunAgainstService(c.level, c.args);
    EXPECT_EQ(sent.call, c.call);
    EXPECT_EQ(sent.message.value("command", ""), c.command);
    EXPECT_EQ(sent.message.value("arguments", json::array()), c.arguments);
    EXPECT_EQ(sent.message.value("flags", json::array()), c.flags);
  }
}

TEST(RequestTest, CarriesRevisionTokenAndTheCommandLineAsTyped) {
  FakeFront front(kSilentService);
  LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
  ProcessResult r = login.Run({"--trace", "ps", "-a"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("level=debug msg=\"trace mode on\""), std::string::npos) << r.err;
  std::vector<json> messages = front.Messages("ExecuteInteractive");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["full_command_line"], R"(["--trace", "ps", "-a"])"_json);
  EXPECT_EQ(messages[0]["token"], TokenForLevel(0));
  EXPECT_FALSE(messages[0].value("revision", "").empty());
}

// Text that is not UTF-8 would make the service refuse the whole request: the client refuses
// it itself, naming it with its bytes escaped, and sends nothing.
TEST(RequestTest, TextThatIsNotUtf8IsRefusedBeforeAnythingIsSent) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"logs", "caf\xE9/x/1"},
        std::vector<std::string>{"ps", "--userid", "caf\xE9/x/1"}}) {
    FakeFront front(kSilentService);
    LoggedIn login({.level = 0, .address = front.address(), .ca_pem = front.ca_pem()});
    ProcessResult r = login.Run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_NE(r.err.find("level=fatal msg=\"command-line argument \\\"caf\\\\xe9/x/1\\\" is not "
                         "valid UTF-8\""),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(front.Records().empty()) << "the service saw a call";
  }
}

}  // namespace
}  // namespace vrex::testing
