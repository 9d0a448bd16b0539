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
  // Undoes what the test set, such as "follow" or "verbose", since the catalog outlives the
  // fixture and later tests in the process read it too.
  ~PrepareTest() override { fixture::ResetToDefaults(protocol::AvailableCommands()); }
};

TEST_F(PrepareTest, BuildsTheRequestWithTheStoredRecord) {
  StoredLogin login(4);
  protocol::FindFlagAs<protocol::FlagBool>(*protocol::FindCommand("logs"), "follow")
      ->SetValue(true);
  Result<PreparedRequest> built = prepare(login.login(), "logs", V{"alice/mnist/3"});
  ASSERT_TRUE(built.ok()) << built.error().message();
  const PreparedRequest& prepared = *built;

  Result<const authinfo::AuthInfo*> record = login.login().Record();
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
  Result<PreparedRequest> prepared =
      prepare(login.login(), "logs", V{std::string(fixture::kTypedHangul) + "/ds/1"});
  ASSERT_TRUE(prepared.ok()) << prepared.error().message();
  ASSERT_EQ(prepared->request.arguments_size(), 1);
  EXPECT_EQ(prepared->request.arguments(0), "\xEA\xB0\x80/ds/1");
}

// Each refusal comes back before anything is built; the cases also fix the order of the tests
// (login, catalog, token, level, session, encoding, text).
TEST_F(PrepareTest, Refusals) {
  struct Case {
    const char* name;
    int level;
    std::string encoding;
    std::string token;
    bool stored;
    const char* path;
    V arguments;
    ErrorKind kind;
    const char* message;
  } cases[] = {
      {"no login", 0, "UTF-8", "", false, "nope", V{}, ErrorKind::kFailed, "Please login first"},
      {"unknown path before token", 0, "UTF-8", "a.b", true, "nope", V{}, ErrorKind::kInternal,
       "invalid subcommand was called"},
      {"unreadable token", 0, "UTF-8", "a.b", true, "ps", V{}, ErrorKind::kFailed,
       "Invalid token. Please login again"},
      {"level before count", 3, "UTF-8", "", true, "sh", V{}, ErrorKind::kFailed,
       "you are not allowed to use this subcommand"},
      {"encoding", 0, "latin1", "", true, "logs", V{"a/b/c"}, ErrorKind::kInternal,
       "invalid character encoding"},
      {"invalid UTF-8", 0, "UTF-8", "", true, "logs", V{"caf\xE9/\x01x/1"}, ErrorKind::kFailed,
       "command-line argument \"caf\\xe9/\\x01x/1\" is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    StoredLogin login(c.level, c.encoding, c.token, c.stored);
    Result<PreparedRequest> prepared = prepare(login.login(), c.path, c.arguments);
    ASSERT_FALSE(prepared.ok()) << c.name;
    EXPECT_EQ(prepared.error().kind(), c.kind) << c.name;
    EXPECT_EQ(prepared.error().message(), c.message) << c.name;
  }
}

// The argument count and the session names are judged by their own checks, which end the
// process.
TEST_F(PrepareTest, ArgumentRefusals) {
  struct Case {
    const char* name;
    std::string encoding;
    const char* path;
    V arguments;
    ErrorKind kind;
    const char* message;
  } cases[] = {
      {"count", "UTF-8", "ps", V{"extra"}, ErrorKind::kInternal, "invalid arguments called"},
      {"session", "UTF-8", "stop", V{"a/b/c", "a//c"}, ErrorKind::kFailed,
       "invalid argument: a//c"},
      {"session before encoding", "latin1", "logs", V{"a/b"}, ErrorKind::kFailed,
       "invalid argument: a/b"},
  };
  for (const Case& c : cases) {
    StoredLogin login(0, c.encoding);
    Result<PreparedRequest> prepared = prepare(login.login(), c.path, c.arguments);
    ASSERT_FALSE(prepared.ok()) << c.name;
    EXPECT_EQ(prepared.error().kind(), c.kind) << c.name;
    EXPECT_EQ(prepared.error().message(), c.message) << c.name;
  }
}

TEST_F(PrepareTest, OptionRefusalsComeFromAddFlags) {
  StoredLogin login(0);
  protocol::FindFlagAs<protocol::FlagCount>(*protocol::FindCommand("ps"), "verbose")->SetValue(2);
  Result<PreparedRequest> prepared = prepare(login.login(), "ps", V{});
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.error().kind(), ErrorKind::kFailed);
  EXPECT_EQ(prepared.error().message(), "you are not allowed to use this option: --verbose");
}

}  // namespace
}  // namespace vrex::cmdhelper
