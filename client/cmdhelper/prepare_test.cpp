#include "client/cmdhelper/prepare.h"

#include <gtest/gtest.h>

#include "client/authinfo/authinfo.h"
#include "client/cmdhelper/test_support.h"

namespace vrex::cmdhelper {
namespace {

using fixture::StoredLogin;
using V = std::vector<std::string>;

// Option values as registering the commands leaves them.
class PrepareTest : public ::testing::Test {
 protected:
  PrepareTest() { fixture::ResetToDefaults(protocol::AvailableCommands()); }
  ~PrepareTest() override { fixture::ResetToDefaults(protocol::AvailableCommands()); }
};
using PrepareDeathTest = PrepareTest;

TEST_F(PrepareTest, BuildsTheRequestWithTheStoredRecord) {
  StoredLogin login(4);
  protocol::FindFlagAs<protocol::FlagBool>(*protocol::FindCommand("logs"), "follow")
      ->SetValue(true);
  PreparedRequest prepared = prepare("logs", V{"alice/mnist/3"});

  Result<const authinfo::AuthInfo*> record = authinfo::LoadAuthInfo();
  ASSERT_TRUE(record.ok());
  EXPECT_EQ(prepared.record, *record);
  EXPECT_EQ(prepared.request.command(), "logs");
  EXPECT_EQ(V(prepared.request.arguments().begin(), prepared.request.arguments().end()),
            V{"alice/mnist/3"});
  ASSERT_EQ(prepared.request.flags_size(), 1);
  EXPECT_EQ(prepared.request.flags(0).ShortDebugString(), R"(varBool { name: "follow" })");
  // Filled later: by the dispatchers and by the server client.
  EXPECT_TRUE(prepared.request.revision().empty());
  EXPECT_TRUE(prepared.request.token().empty());
  EXPECT_EQ(prepared.request.full_command_line_size(), 0);
}

TEST_F(PrepareTest, CP949ArgumentsArriveAsUTF8AfterTheSessionTest) {
  StoredLogin login(4, "CP949");
  PreparedRequest prepared = prepare("logs", V{std::string(fixture::kTypedHangul) + "/ds/1"});
  ASSERT_EQ(prepared.request.arguments_size(), 1);
  EXPECT_EQ(prepared.request.arguments(0), "\xEA\xB0\x80/ds/1");
}

// Each refusal ends the process before anything is built; the cases also fix the order of the
// tests (login, catalog, token, level, count, session, encoding).
TEST_F(PrepareDeathTest, Refusals) {
  struct Case {
    const char* name;
    int level;
    std::string encoding;
    std::string token;
    bool stored;
    const char* path;
    V arguments;
    int status;
    const char* message;
  } cases[] = {
      {"no login", 0, "UTF-8", "", false, "nope", V{}, 1, "Please login first"},
      {"unknown path before token", 0, "UTF-8", "a.b", true, "nope", V{}, 2,
       "^invalid subcommand was called"},
      {"unreadable token", 0, "UTF-8", "a.b", true, "ps", V{}, 1,
       "Invalid token. Please login again"},
      {"level before count", 3, "UTF-8", "", true, "sh", V{}, 1,
       "you are not allowed to use this subcommand"},
      {"count", 0, "UTF-8", "", true, "ps", V{"extra"}, 2, "^invalid arguments called"},
      {"session", 0, "UTF-8", "", true, "stop", V{"a/b/c", "a//c"}, 1, "invalid argument: a//c"},
      {"session before encoding", 0, "latin1", "", true, "logs", V{"a/b"}, 1,
       "invalid argument: a/b"},
      {"encoding", 0, "latin1", "", true, "logs", V{"a/b/c"}, 2, "^invalid character encoding"},
      {"invalid UTF-8", 0, "UTF-8", "", true, "logs", V{"caf\xE9/\x01x/1"}, 1,
       "command-line argument .+caf.+xe9/.+x01x/1.+ is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          StoredLogin login(c.level, c.encoding, c.token, c.stored);
          (void)prepare(c.path, c.arguments);
        },
        ::testing::ExitedWithCode(c.status), c.message)
        << c.name;
  }
}

TEST_F(PrepareDeathTest, OptionRefusalsComeFromAddFlags) {
  EXPECT_EXIT(
      {
        StoredLogin login(0);
        protocol::FindFlagAs<protocol::FlagCount>(*protocol::FindCommand("ps"), "verbose")
            ->SetValue(2);
        (void)prepare("ps", V{});
      },
      ::testing::ExitedWithCode(1), "you are not allowed to use this option: --verbose");
}

}  // namespace
}  // namespace vrex::cmdhelper
