// vrex.exe on a Korean console (code page 949) under wine: what the user types and what the
// service says in Korean show as the same characters, whether the client prints them as service
// output (converted to the code page) or as its own log lines (UTF-8); output to a pipe keeps its
// bytes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/characterencoding/characterencoding.h"
#include "tests/support/fake_front.h"
#include "tests/wine/console_session.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

using nlohmann::json;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// "김철수", "환영합니다, 김철수", "사용자: 김철수" and "권한이 없습니다" in UTF-8.
const std::string kName = "\xea\xb9\x80\xec\xb2\xa0\xec\x88\x98";
const std::string kWelcome =
    "\xed\x99\x98\xec\x98\x81\xed\x95\xa9\xeb\x8b\x88\xeb\x8b\xa4, " + kName;
const std::string kUserLine = "\xec\x82\xac\xec\x9a\xa9\xec\x9e\x90: " + kName + "\n";
const std::string kRefusal =
    "\xea\xb6\x8c\xed\x95\x9c\xec\x9d\xb4 \xec\x97\x86\xec\x8a\xb5\xeb\x8b\x88\xeb\x8b\xa4";

TEST(WindowsConsoleTest, LoginOnACodePage949ConsoleShowsTheKoreanWelcomeReadable) {
  json welcome = {{"success", true}, {"msg", kWelcome}, {"token", TokenForLevel(4)}};
  welcome["restrictions"] = {{"size_of_uploadable_file_chunk", 1048576}};
  json steps = json::array({json{{"send", welcome}}});
  FakeFront front(json{{"calls", {{"Login", steps}}}}.dump());
  WindowsClient client;
  ConsoleSession session(
      client, {"login", "-c", WindowsPath(front.ca_path()), "-e", "CP949", front.ip_address()},
      949);
  ASSERT_TRUE(session.WaitFor("Username:")) << session.output();
  session.Type(kName + "\r");
  ASSERT_TRUE(session.WaitFor("Password:")) << session.output();
  session.Type("pw\r");
  EXPECT_EQ(session.Finish(), 0) << session.output();
  const std::string shown = ShownText(session.output());
  EXPECT_TRUE(Contains(shown, "Username:" + kName + "\r")) << shown;
  EXPECT_TRUE(Contains(shown, "level=info msg=\"" + kWelcome + "\"")) << shown;

  std::vector<json> sent = front.Messages("Login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("username", ""), kName);
  EXPECT_TRUE(Contains(ReadFile(client.RecordPath()), R"("encoding":"CP949")"));
}

TEST(WindowsConsoleTest, KoreanServiceFailureIsReadableOnTheConsoleAndUnchangedInAPipe) {
  json steps = json::array({json{{"say", kUserLine}}, json{{"fail", kRefusal}}});
  FakeFront front(json{{"calls", {{"Internal", steps}}}}.dump());
  WindowsClient client;
  client.LogIn(0, "CP949", front.ip_address(), front.ca_pem());

  // The output in code page 949 and the fatal line in UTF-8 both show as their characters.
  ConsoleSession session(client, {"whoami"}, 949);
  EXPECT_EQ(session.Finish(), 1) << session.output();
  const std::string shown = ShownText(session.output());
  EXPECT_TRUE(Contains(shown, kUserLine.substr(0, kUserLine.size() - 1))) << shown;
  EXPECT_TRUE(Contains(shown, "level=fatal msg=\"" + kRefusal + "\"")) << shown;

  // To pipes: the output's code page 949 bytes and the log line's UTF-8 bytes, as they are.
  ProcessResult r = client.Run({"whoami"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Base64Encode(r.out), Base64Encode(characterencoding::UTF8ToCP949(kUserLine)->converted));
  EXPECT_TRUE(Contains(r.err, " level=fatal msg=\"" + kRefusal + "\"\n")) << r.err;
}

// The parser's error texts repeat what the user typed: they go through the same writer.
TEST(WindowsConsoleTest, AnErrorTextWithTheTypedKoreanIsReadableOnTheConsoleAndUnchangedInAPipe) {
  WindowsClient client;
  ConsoleSession session(client, {"--" + kName}, 949);
  EXPECT_EQ(session.Finish(), 1) << session.output();
  // wine's console draws the blank after "Error:" as a cursor move.
  EXPECT_TRUE(Contains(ShownText(session.output()), "unknown flag: --" + kName))
      << session.output();

  ProcessResult r = client.Run({"--" + kName});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "Error: unknown flag: --" + kName + "\n")) << r.err;
}

}  // namespace
}  // namespace vrex::testing
