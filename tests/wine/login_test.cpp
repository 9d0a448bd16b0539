// "login" of vrex.exe under wine: the name and password typed at the console's prompts, the
// password masked, and the request and the stored record that result.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/scenarios.h"
#include "tests/wine/console_session.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

const std::string kScenario = AcceptingAlice(TokenForLevel(0));

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(WindowsLoginTest, ConsolePromptsMaskThePasswordAndTheRecordIsStored) {
  FakeFront front(kScenario);
  WindowsClient client;
  ConsoleSession session(
      client, {"login", "-c", WindowsPath(front.ca_path()), "-e", "CP949", front.ip_address()});
  // wine's console draws the prompt's closing blank as a cursor move.
  ASSERT_TRUE(session.WaitFor("Username:")) << session.output();
  session.Type("alice\r");
  ASSERT_TRUE(session.WaitFor("Password:")) << session.output();
  session.Type("p\xc3\xa4ss 1\r");  // six characters, one of them two bytes long in UTF-8
  EXPECT_EQ(session.Finish(), 0) << session.output();
  // The name is echoed, the password shows one "*" per character and nothing of itself.
  const std::string shown = ShownText(session.output());
  EXPECT_TRUE(Contains(shown, "Username:alice\r")) << shown;
  EXPECT_TRUE(Contains(shown, "Password:******\r")) << shown;
  EXPECT_FALSE(Contains(shown, "ss 1")) << shown;
  EXPECT_TRUE(Contains(shown, "level=info msg=\"Welcome, alice\"")) << shown;

  std::vector<nlohmann::json> sent = front.Messages("Login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("platform", ""), "windows amd64");
  EXPECT_EQ(sent[0].value("username", ""), "alice");
  EXPECT_EQ(Base64Decode(sent[0].value("password", "")), "p\xc3\xa4ss 1");

  const std::string record = ReadFile(client.RecordPath());
  EXPECT_TRUE(Contains(record, R"("serverAddress":")" + front.ip_address() + "\"")) << record;
  EXPECT_TRUE(Contains(record, R"("encoding":"CP949")")) << record;
  EXPECT_TRUE(Contains(record, R"("certificate":")" + Base64Encode(front.ca_pem()) + "\""))
      << record;
}

TEST(WindowsLoginTest, PromptsReadPipedInputAndARefusedLoginLeavesNoLogin) {
  FakeFront front(kScenario);
  WindowsClient client;
  ProcessResult r = client.Run({"login", "-c", WindowsPath(front.ca_path()), front.ip_address()},
                               "bob\r\nwrong\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Username: Password: ");
  EXPECT_TRUE(Contains(r.err, "invalid username or password")) << r.err;
  std::vector<nlohmann::json> sent = front.Messages("Login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("username", ""), "bob");
  EXPECT_EQ(Base64Decode(sent[0].value("password", "")), "wrong");
}

// The record is replaced by a new file, moved over the old name: another name of the old file
// (here a hard link) keeps the old record, a link planted at the name keeps its target's bytes,
// and no temporary file is left.
TEST(WindowsLoginTest, TheRecordIsReplacedByANewFileNeverWrittenThroughTheOldOne) {
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link at the name" : "a second name");
    WindowsClient client;
    const std::filesystem::path other = client.auth().path() / "other";
    std::string before;
    if (link) {
      before = "the link's target\n";
      WriteFile(other, before);
      std::filesystem::create_symlink(other, client.RecordPath());
    } else {
      client.LogIn(0, "UTF-8", "localhost:1", "unused");
      before = ReadFile(client.RecordPath());
      std::filesystem::create_hard_link(client.RecordPath(), other);
    }
    ProcessResult r = client.Run({"logout"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "You have been signed out of VREX.")) << r.err;
    EXPECT_EQ(std::filesystem::symlink_status(client.RecordPath()).type(),
              std::filesystem::file_type::regular);
    EXPECT_TRUE(Contains(ReadFile(client.RecordPath()), R"("serverAddress":"","certificate":"")"));
    EXPECT_EQ(ReadFile(other), before);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(client.auth().path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".vrex_auth", "other"}));
  }
}

}  // namespace
}  // namespace vrex::testing
