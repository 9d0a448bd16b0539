/*
 * Builds whole trees from stored logins and looks at which commands and options they hold and how
 * a command runs. StoredLogin provides the login and the invocation, NoService takes the place of
 * the service, and BuildCommandTree joins them. The catalog is shared by the tests and its option
 * objects own their values, so the tests that build with a usable login end by resetting it.
 */
#include "client/cmd/command_tree.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "client/cli/execute.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmdhelper/test_support.h"
#include "client/logger/logger.h"

namespace vrex::cmd {
namespace {

using V = std::vector<std::string>;

// A service that no test of the tree reaches.
class NoService : public rpc::Service {
 public:
  Result<::protocol::LoginResponse> Login(std::string_view, std::string_view,
                                          const ::protocol::LoginRequest&) override {
    return Fail("unexpected call");
  }
  Status ExecuteInteractive(rpc::ExecuteInteractiveCall) override {
    return Fail("unexpected call");
  }
  // The one call that succeeds: it keeps what the runner passed, for RunnersWorkForTheirInvocation
  // to compare.
  Status Internal(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request) override {
    internal_record = record;
    internal_request = std::move(request);
    return Ok();
  }
  Status Run(rpc::RunCall) override { return Fail("unexpected call"); }
  Status UploadDataset(rpc::UploadDatasetCall) override { return Fail("unexpected call"); }
  Status DownloadFiles(rpc::DownloadFilesCall) override { return Fail("unexpected call"); }
  Status GetClient(std::string_view, std::string_view, const ::protocol::GetClientRequest&,
                   const ClientPiece&) override {
    return Fail("unexpected call");
  }

  // Null until Internal is called, and not owned: it points at the record of the login that made
  // the call.
  const authinfo::AuthInfo* internal_record = nullptr;
  ::protocol::ExecuteRequest internal_request;
};

// The names under the root, sorted.
V TopNames(const cli::Command& root) {
  V names;
  for (const cli::Command* c : root.AvailableChildrenSorted()) names.push_back(c->Name());
  return names;
}

// Every log line written while `build` runs.
template <typename F>
V LogLines(F build) {
  V lines;
  logger::SetWriter([&](std::string_view line) { lines.emplace_back(line); });
  build();
  // The writer refers to the local vector, so it has to be removed before the vector goes out of
  // scope.
  logger::SetWriter(nullptr);
  return lines;
}

TEST(CommandTreeTest, WithoutAUsableLoginOnlyTheLoginFreeCommandsExist) {
  const struct {
    const char* name;
    std::string token;
    bool stored;
    V lines;  // what the building logs
  } cases[] = {
      {"logged out", "", false, {}},
      // One line, however many catalog commands there are.
      {"unreadable token", "not-a-token", true, {"Invalid token. Please login again"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both rows pass level 0, the level that gets the whole table in the next test, so commands
    // are missing here because of the login and not the level.
    cmdhelper::fixture::StoredLogin login(0, "UTF-8", c.token, c.stored);
    NoService service;
    const cmdhelper::Invocation invocation = login.InvocationFor(service);
    GlobalOptions globals;
    // Declared outside the lambda so that the tree outlives LogLines; the null pointer only fills
    // the result until the lambda assigns it.
    Result<std::unique_ptr<cli::Command>> root = std::unique_ptr<cli::Command>();
    V lines = LogLines([&] { root = BuildCommandTree(globals, invocation, nullptr); });
    ASSERT_TRUE(root.ok()) << root.error().message();
    EXPECT_EQ(TopNames(**root), (V{"login", "logout", "version"}));
    // An ASSERT, because the loop below uses one index for both vectors and would read past the
    // shorter one.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      // Only the level and the message are compared, as a part of the line, so whatever else the
      // line carries does not matter.
      EXPECT_NE(lines[i].find("level=error msg=\"" + c.lines[i] + "\""), std::string::npos)
          << lines[i];
    }
  }
}

TEST(CommandTreeTest, LevelZeroHasEveryCommandOfTheTableAndTheGlobalOptions) {
  cmdhelper::fixture::StoredLogin login(0);
  NoService service;
  const cmdhelper::Invocation invocation = login.InvocationFor(service);
  // Globals and invocation are declared before the root and therefore destroyed after it, as the
  // tree needs them for its whole life.
  GlobalOptions globals;
  Result<std::unique_ptr<cli::Command>> root = BuildCommandTree(globals, invocation, nullptr);
  ASSERT_TRUE(root.ok()) << root.error().message();
  // Walking the table itself covers a new row, group or command, without a change to this test.
  for (const commands::CommandRow& row : commands::CommandTable()) {
    EXPECT_NE((*root)->FindPath(row.path), nullptr) << row.path;
  }
  // A command under groups added before it.
  EXPECT_EQ((*root)->FindPath("ban ip add")->UseLine(), "vrex ban ip add [options] IP[~IP]");
  for (const char* path : {"login", "logout", "version"}) {
    EXPECT_NE((*root)->FindPath(path), nullptr) << path;
  }
  // "version" is expected twice, as a command above and as an option of the root here.
  for (const char* option : {"generate-autocompletion-bash", "nocolor", "trace", "version"}) {
    EXPECT_NE((*root)->Options().Find(option), nullptr) << option;
  }
  cmdhelper::fixture::ResetToDefaults(protocol::AvailableCommands());
}

TEST(CommandTreeTest, TestRunIsOfferedExactlyToTheUsersOfRun) {
  for (int level = 0; level <= 4; ++level) {
    SCOPED_TRACE(level);
    cmdhelper::fixture::StoredLogin login(level);
    NoService service;
    const cmdhelper::Invocation invocation = login.InvocationFor(service);
    GlobalOptions globals;
    Result<std::unique_ptr<cli::Command>> root = BuildCommandTree(globals, invocation, nullptr);
    ASSERT_TRUE(root.ok()) << root.error().message();
    // Comparing the two presences, not fixed levels, keeps this true when the levels of "run"
    // change.
    EXPECT_EQ((*root)->FindChild("testrun") != nullptr, (*root)->FindChild("run") != nullptr);
  }
  cmdhelper::fixture::ResetToDefaults(protocol::AvailableCommands());
}

// A command of the tree works for its invocation alone: its login, its command line, its service.
TEST(CommandTreeTest, RunnersWorkForTheirInvocation) {
  cmdhelper::fixture::StoredLogin login(0);
  NoService service;
  std::ostringstream out, err;
  // The command line given here has "--trace", while Execute below gets "whoami" alone. The
  // request can therefore show both words only if the runner takes them from its invocation and
  // not from the parsed arguments.
  const cmdhelper::Invocation invocation =
      login.InvocationFor(service, {"--trace", "whoami"}, out, err);
  GlobalOptions globals;
  Result<std::unique_ptr<cli::Command>> root = BuildCommandTree(globals, invocation, nullptr);
  ASSERT_TRUE(root.ok()) << root.error().message();
  ASSERT_TRUE(cli::Execute(**root, {"whoami"}).ok());
  // Compares addresses: the runner has to hand over the login's own record, and a copy with equal
  // contents would fail.
  EXPECT_EQ(service.internal_record, *login.login().Record());
  EXPECT_EQ(service.internal_request.command(), "whoami");
  EXPECT_EQ(V(service.internal_request.full_command_line().begin(),
              service.internal_request.full_command_line().end()),
            (V{"--trace", "whoami"}));

  // The root's help goes to the invocation's output.
  ASSERT_TRUE(cli::Execute(**root, {}).ok());
  EXPECT_NE(out.str().find("Usage:"), std::string::npos) << out.str();
  cmdhelper::fixture::ResetToDefaults(protocol::AvailableCommands());
}

}  // namespace
}  // namespace vrex::cmd
