// vrex.exe under wine: the version text, a plain command, and the service's streamed output
// converted to code page 949, against the fake service on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/characterencoding/characterencoding.h"
#include "tests/support/fake_front.h"
#include "tests/support/scenarios.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

using nlohmann::json;

TEST(WindowsCommandsTest, VersionNamesTheWindowsTarget) {
  ProcessResult r = WindowsClient().Run({"version"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Arch: amd64\nOS: windows\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "line ends are written as they are";
}

TEST(WindowsCommandsTest, PlainCommandPrintsTheServiceOutputAndSendsTheCommandLine) {
  FakeFront front(Answering({{{"say", "NAME  STATUS\n"}}, {{"say", "a/b/c running\n"}}}));
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  ProcessResult r = client.Run({"ps", "-a"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "NAME  STATUS\na/b/c running\n");
  EXPECT_EQ(r.err, "");
  std::vector<json> messages = front.Messages("ExecuteInteractive");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["command"], "ps");
  EXPECT_EQ(messages[0]["full_command_line"], json::array({"ps", "-a"}));
}

TEST(WindowsCommandsTest, FailureAfterOutputIsAFatalLineWithStatusOne) {
  FakeFront front(R"({"calls": {"Internal": [{"say": "partial\n"}, {"fail": "no such user"}]}})");
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  ProcessResult r = client.Run({"whoami"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "partial\n");
  EXPECT_NE(r.err.find("level=fatal msg=\"no such user\"\n"), std::string::npos) << r.err;
}

// Windows gives the command line in UTF-16 whatever the console's code page: a Korean argument
// reaches the service as the same characters in UTF-8 with the CP949 setting too, while the
// output comes back in code page 949, converted across a message boundary inside a character.
TEST(WindowsCommandsTest, Cp949ConsoleGetsCodePageOutputAndUnicodeArgumentsReachTheService) {
  FakeFront front(Answering({Output("x\xea\xb0"), Output("\x80" + kUtf8 + "y\n")}));
  WindowsClient client;
  client.LogIn(0, "CP949", front.ip_address(), front.ca_pem());
  ProcessResult r = client.Run({"ps", "-s", kUtf8});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Base64Encode(r.out), Base64Encode("x\xb0\xa1" + kCp949 + "y\n"));
  EXPECT_EQ(characterencoding::CP949ToUTF8(r.out), "x\xea\xb0\x80" + kUtf8 + "y\n");
  std::vector<json> messages = front.Messages("ExecuteInteractive");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["flags"],
            json::parse(R"([{"varString": {"name": "search", "value": ")" + kUtf8 + "\"}}]"));
  EXPECT_EQ(messages[0]["full_command_line"], json::array({"ps", "-s", kUtf8}));

  // The UTF-8 setting prints the bytes as they came.
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  r = client.Run({"ps"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Base64Encode(r.out), Base64Encode("x\xea\xb0\x80" + kUtf8 + "y\n"));
}

// wine turns SIGINT into the console's Ctrl-C event, which reaches SetConsoleCtrlHandler.
TEST(WindowsCommandsTest, CtrlCDuringASlowStreamEndsTheCommand) {
  FakeFront front(Answering({{{"say", "first\n"}}, {{"hang", true}}}));
  WindowsClient client;
  client.LogIn(4, "UTF-8", front.ip_address(), front.ca_pem());
  ProcessOptions options;
  options.env_set = {client.AuthDirVariable()};
  options.interrupt_on_output = "first\n";  // the call is under way
  options.timeout = std::chrono::seconds(60);
  ProcessResult r = RunProcess(WineCommand({"logs", "--hide-client-log", "-f", "a/b/c"}), options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "first\n\n");
  EXPECT_NE(r.err.find("level=info msg=\"logs aborted: Interrupted by user\""), std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace vrex::testing
