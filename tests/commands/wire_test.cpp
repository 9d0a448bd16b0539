// Requests as they reach the service: the built client, a stored login of a chosen level and the
// fake Front service that records what it receives.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/fake_front.h"
#include "tests/support/login_record.h"
#include "tests/support/process.h"

namespace vrex::testing {
namespace {

using nlohmann::json;

// A login directory with a record for `front` whose token carries `level`.
class WireLogin {
 public:
  // Stands in for a real login: the record names the fake's own address and CA, so a command can
  // connect without "login" running first. The token's level decides which commands and options
  // the client offers.
  WireLogin(const FakeFront& front, int level) {
    json record = {{"serverAddress", front.address()},
                   {"certificate", vrex::testing::Base64Encode(front.ca_pem())},
                   {"token", vrex::testing::TokenForLevel(level)},
                   {"encoding", "UTF-8"}};
    vrex::testing::WriteFile(dir_.path() / ".vrex_auth", record.dump() + "\n");
  }
  // Takes the words after the program name. The list is a copy, so the binary's path can go in
  // front: {"whoami"} runs as {binary, "whoami"}. VREX_AUTH_DIR points the client at the record
  // written by the constructor.
  ProcessResult Run(std::vector<std::string> args) const {
    args.insert(args.begin(), vrex::testing::VrexBinary());
    vrex::testing::ProcessOptions options;
    options.env_set = {"VREX_AUTH_DIR=" + dir_.str()};
    options.timeout = std::chrono::seconds(30);
    return vrex::testing::RunProcess(args, options);
  }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_;
};

json Scenario() {
  // json::array keeps each call's steps a list, here of one object, as in "Internal": [{"say":
  // "ok\n"}]; bare nested braces could be read as an object instead.
  return json{{"calls",
               {{"ExecuteInteractive", json::array({{{"say", "ok\n"}}})},
                {"Internal", json::array({{{"say", "ok\n"}}})},
                {"GetClient", json::array({{{"fail", "no update"}}})}}}};
}

TEST(WireTest, PlainCommandCarriesRevisionCommandLineTokenAndChangedOptions) {
  FakeFront front(Scenario().dump());
  WireLogin login(front, 0);
  ProcessResult r = login.Run({"--trace", "ps", "-vvv", "--last=0", "-a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ok\n");

  std::vector<json> sent = front.Messages("ExecuteInteractive");
  // Asserted, not expected, because the test must stop before sent[0] indexes an empty vector.
  ASSERT_EQ(sent.size(), 1u);
  const json& request = sent[0];
  EXPECT_EQ(request["command"], "ps");
  // The words as typed, without the binary's path but with --trace, although it stands before the
  // command name.
  EXPECT_EQ(request["full_command_line"], json({"--trace", "ps", "-vvv", "--last=0", "-a"}));
  EXPECT_EQ(request["token"], vrex::testing::TokenForLevel(0));
  EXPECT_EQ(request["revision"].get<std::string>().size(), 40u);
  // "last" given at its default sends nothing; the rest in option-name order.
  EXPECT_EQ(request["flags"], json::parse(R"([{"varBool": {"name": "all"}},
                                              {"varCount": {"name": "verbose", "value": 3}}])"));
  // Without positional words the field is absent, not an empty list.
  EXPECT_FALSE(request.contains("arguments"));
}

TEST(WireTest, InternalCommandCarriesTheSameFields) {
  FakeFront front(Scenario().dump());
  WireLogin login(front, 4);
  ProcessResult r = login.Run({"whoami"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> sent = front.Messages("Internal");
  // At level 4 "whoami" travels by the Internal call, not ExecuteInteractive.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["command"], "whoami");
  EXPECT_EQ(sent[0]["full_command_line"], json({"whoami"}));
  EXPECT_EQ(sent[0]["revision"].get<std::string>().size(), 40u);
}

TEST(WireTest, DatasetChangeSendsItsFiles) {
  FakeFront front(Scenario().dump());
  WireLogin login(front, 3);
  // The subdirectory shows that a file is sent under its last path component:
  // metrics/evaluation.py arrives as evaluation.py.
  std::filesystem::create_directories(login.dir() / "metrics");
  vrex::testing::WriteFile(login.dir() / "metrics" / "evaluation.py", "score");
  vrex::testing::WriteFile(login.dir() / "data_loader.py", "load");
  ProcessResult r = login.Run({"dataset", "change", "ds", "--eval-metric",
                               (login.dir() / "metrics" / "evaluation.py").string(),
                               "--data-loader", (login.dir() / "data_loader.py").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> sent = front.Messages("ExecuteInteractive");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["arguments"], json({"ds"}));
  // The two options differ: data-loader carries the file's name, while eval-metric carries the
  // word "custom" in place of the path.
  EXPECT_EQ(sent[0]["flags"],
            json::parse(R"([{"varString": {"name": "data-loader", "value": "data_loader.py"}},
                            {"varString": {"name": "eval-metric", "value": "custom"}}])"));
  // The files come in the order of the flags, so the data loader is first although --eval-metric
  // was given first.
  ASSERT_EQ(sent[0]["files"].size(), 2u);
  EXPECT_EQ(sent[0]["files"][0]["name"], "data_loader.py");
  EXPECT_EQ(vrex::testing::Base64Decode(sent[0]["files"][0]["content"].get<std::string>()), "load");
  EXPECT_EQ(sent[0]["files"][1]["name"], "evaluation.py");
  EXPECT_EQ(vrex::testing::Base64Decode(sent[0]["files"][1]["content"].get<std::string>()),
            "score");
}

// Refusals end the command before anything reaches the service.
TEST(WireTest, RefusalsSendNothing) {
  // The level changes the refusal: at 0 "-vv" is known but not allowed (the first test's "-vvv"
  // passes), at 3 "-v" is unknown.
  struct Case {
    int level;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {0, {"ps", "-vv"}, 1, "you are not allowed to use this option: --verbose"},
      {3, {"ps", "-v"}, 1, "unknown shorthand flag: 'v' in -v"},
      {3, {"dataset", "push", "--pre-mount", "x", "ds", "."}, 1, "unknown flag: --pre-mount"},
      {0, {"logs", "a/b"}, 1, "invalid argument: a/b"},
      {3, {"dataset", "change", "ds", "--data-loader", "."}, 1, ".: not a regular file"},
  };
  for (const Case& c : cases) {
    // A new service and login for each row, so that one row's traffic cannot count against the
    // next.
    FakeFront front(Scenario().dump());
    WireLogin login(front, c.level);
    ProcessResult r = login.Run(c.args);
    // The failure text reads args[1], so every row needs at least two words.
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args[1] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Records is not limited to one call as Messages is, so a message of another call would fail
    // the row too.
    EXPECT_TRUE(front.Records().empty()) << c.args[0] << " " << c.args[1];
  }
}

}  // namespace
}  // namespace vrex::testing
