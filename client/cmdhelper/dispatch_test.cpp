#include "client/cmdhelper/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "client/cmdhelper/test_support.h"
#include "client/logger/logger.h"
#include "client/version/build_values.h"

namespace vrex::cmdhelper {
namespace {

using ::protocol::ExecuteRequest;
using V = std::vector<std::string>;

// What one server-client call was given.
struct Call {
  std::string name;
  // Held as a plain pointer and compared by identity; the record belongs to whoever loaded it.
  const authinfo::AuthInfo* record = nullptr;
  // The call's own copy, so it can be inspected after the dispatcher has returned.
  ExecuteRequest request;
  // The fields from here on keep these defaults when the recorded call has no such parameter, so a
  // test should read only those that belong to the call's name.
  bool convert = false;
  rpc::OutputChannel* output = nullptr;
  std::string localPath;
  bool preMountGiven = false;
  bool leaderboard = false;
  bool force = false;
};

// A service that only records what each call was given.
class RecordingServer : public rpc::Service {
 public:
  Result<::protocol::LoginResponse> Login(std::string_view, std::string_view,
                                          const ::protocol::LoginRequest&) override {
    return Fail("not recorded");
  }
  Status ExecuteInteractive(rpc::ExecuteInteractiveCall given) override {
    Call& call = Record("ExecuteInteractive", given.record, std::move(given.request));
    call.convert = given.convert;
    call.output = given.output;
    return Ok();
  }
  Status Internal(const authinfo::AuthInfo* record, ExecuteRequest request) override {
    Record("Internal", record, std::move(request));
    return Ok();
  }
  Status Run(rpc::RunCall given) override {
    Record("Run", given.record, std::move(given.request));
    return Ok();
  }
  Status UploadDataset(rpc::UploadDatasetCall given) override {
    Call& call = Record("UploadDataset", given.record, std::move(given.request));
    call.localPath = given.localPath;
    call.preMountGiven = given.preMountGiven;
    call.leaderboard = given.leaderboard;
    return Ok();
  }
  Status DownloadFiles(rpc::DownloadFilesCall given) override {
    Call& call = Record("DownloadFiles", given.record, std::move(given.request));
    call.localPath = given.localPath;
    call.force = given.force;
    return Ok();
  }
  Status GetClient(std::string_view, std::string_view, const ::protocol::GetClientRequest&,
                   const ClientPiece&) override {
    return Fail("not recorded");
  }

  // In call order; an empty list proves that a dispatcher stopped before reaching the service.
  std::vector<Call> calls;

 private:
  // The returned reference points into the vector and is valid only until the next call is
  // recorded, so callers fill in their extra fields at once.
  Call& Record(const char* name, const authinfo::AuthInfo* record, ExecuteRequest request) {
    Call& call = calls.emplace_back();
    call.name = name;
    call.record = record;
    call.request = std::move(request);
    return call;
  }
};

// Copies the protobuf field into a plain vector, which can be compared with a V literal in one
// step.
V Words(const google::protobuf::RepeatedPtrField<std::string>& field) {
  return V(field.begin(), field.end());
}

class DispatchTest : public ::testing::Test {
 protected:
  DispatchTest() { fixture::ResetToDefaults(protocol::AvailableCommands()); }
  ~DispatchTest() override { fixture::ResetToDefaults(protocol::AvailableCommands()); }
  // An invocation of `login` as "vrex --trace ps -a".
  Invocation Typed(const fixture::StoredLogin& login) {
    return login.InvocationFor(server_, {"--trace", "ps", "-a"});
  }
  static const authinfo::AuthInfo* StoredRecord(const fixture::StoredLogin& login) {
    Result<const authinfo::AuthInfo*> record = login.login().Record();
    EXPECT_TRUE(record.ok());
    return record.ok() ? *record : nullptr;
  }
  RecordingServer server_;
};

TEST_F(DispatchTest, ExecuteInteractiveCompletesThePreparedRequest) {
  fixture::StoredLogin login(4);
  protocol::FindFlagAs<protocol::FlagBool>(*protocol::FindCommand("ps"), "all")->SetValue(true);
  rpc::OutputChannel output;
  ASSERT_TRUE(
      ExecuteInteractive(Typed(login), "ps", V{}, {.convert = false, .output = &output}).ok());

  ASSERT_EQ(server_.calls.size(), 1u);
  const Call& call = server_.calls[0];
  EXPECT_EQ(call.name, "ExecuteInteractive");
  EXPECT_EQ(call.record, StoredRecord(login));
  EXPECT_FALSE(call.convert);
  EXPECT_EQ(call.output, &output);
  EXPECT_EQ(call.request.revision(), build::kRevision);
  EXPECT_EQ(Words(call.request.full_command_line()), (V{"--trace", "ps", "-a"}));
  EXPECT_EQ(call.request.command(), "ps");
  ASSERT_EQ(call.request.flags_size(), 1);
  EXPECT_EQ(call.request.flags(0).varbool().name(), "all");
  EXPECT_TRUE(call.request.token().empty());  // the server client's to set
  EXPECT_EQ(call.request.files_size(), 0);
}

TEST_F(DispatchTest, InternalCompletesThePreparedRequest) {
  fixture::StoredLogin login(0);
  // Nothing after the program name: the field stays empty.
  ASSERT_TRUE(Internal(login.InvocationFor(server_), "ban user add", V{"bob", "carol"}).ok());

  ASSERT_EQ(server_.calls.size(), 1u);
  const Call& call = server_.calls[0];
  EXPECT_EQ(call.name, "Internal");
  EXPECT_EQ(call.record, StoredRecord(login));
  EXPECT_EQ(call.request.revision(), build::kRevision);
  EXPECT_EQ(call.request.full_command_line_size(), 0);
  EXPECT_EQ(call.request.command(), "ban user add");
  EXPECT_EQ(Words(call.request.arguments()), (V{"bob", "carol"}));
  EXPECT_TRUE(call.request.token().empty());
}

TEST_F(DispatchTest, DatasetChangeSendsBothFilesDataLoaderFirst) {
  fixture::StoredLogin login(3);
  const auto dir = login.dir().path();
  std::filesystem::create_directories(dir / "metrics");
  vrex::testing::WriteFile(dir / "metrics" / "evaluation.py", "score");
  vrex::testing::WriteFile(dir / "data_loader.py", "load");
  const protocol::ArgumentsAndFlags& entry = *protocol::FindCommand("dataset change");
  protocol::FindFlagAs<protocol::FlagString>(entry, "eval-metric")
      ->SetValue((dir / "metrics" / "evaluation.py").string());
  protocol::FindFlagAs<protocol::FlagString>(entry, "data-loader")
      ->SetValue((dir / "data_loader.py").string());
  protocol::FindFlagAs<protocol::FlagString>(entry, "description")->SetValue("new");
  ASSERT_TRUE(ExecuteInteractive(Typed(login), "dataset change", V{"ds"}).ok());

  ASSERT_EQ(server_.calls.size(), 1u);
  const ExecuteRequest& request = server_.calls[0].request;
  EXPECT_TRUE(server_.calls[0].convert);
  EXPECT_EQ(server_.calls[0].output, nullptr);
  std::vector<std::string> flags;
  for (const auto& flag : request.flags()) flags.push_back(flag.ShortDebugString());
  EXPECT_EQ(flags, (V{R"(varString { name: "data-loader" value: "data_loader.py" })",
                      R"(varString { name: "description" value: "new" })",
                      R"(varString { name: "eval-metric" value: "custom" })"}));
  ASSERT_EQ(request.files_size(), 2);
  EXPECT_EQ(request.files(0).name(), "data_loader.py");
  EXPECT_EQ(request.files(0).content(), "load");
  EXPECT_EQ(request.files(1).name(), "evaluation.py");
  EXPECT_EQ(request.files(1).content(), "score");
}

TEST_F(DispatchTest, FilesAreOnlyForDatasetChange) {
  fixture::StoredLogin login(0);
  // "dataset board" has no such options; a text that looks like a path stays a text.
  protocol::FindFlagAs<protocol::FlagString>(*protocol::FindCommand("dataset board"), "userid")
      ->SetValue("./evaluation.py");
  ASSERT_TRUE(ExecuteInteractive(Typed(login), "dataset board", V{"ds"}).ok());
  ASSERT_EQ(server_.calls.size(), 1u);
  EXPECT_EQ(server_.calls[0].request.files_size(), 0);
}

TEST_F(DispatchTest, DatasetChangeFileProblemSendsNothing) {
  fixture::StoredLogin login(3);
  const std::filesystem::path loader = login.dir().path() / "loader";
  std::filesystem::create_directory(loader);
  protocol::FindFlagAs<protocol::FlagString>(*protocol::FindCommand("dataset change"),
                                             "data-loader")
      ->SetValue(loader.string());
  Status sent = ExecuteInteractive(Typed(login), "dataset change", V{"ds"});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().message(), loader.string() + ": not a regular file");
  EXPECT_TRUE(server_.calls.empty());
}

TEST_F(DispatchTest, UploadAndDownloadPassTheirRequestsThrough) {
  fixture::StoredLogin loggedOut(0, "UTF-8", "", /*store=*/false);
  ExecuteRequest push;
  push.set_command("dataset push");
  push.add_arguments("ds");
  ASSERT_TRUE(UploadDataset(Typed(loggedOut), {.record = nullptr,
                                               .request = push,
                                               .localPath = "./data",
                                               .preMountGiven = true,
                                               .leaderboard = false})
                  .ok());
  ExecuteRequest pull;
  pull.set_command("pull");
  pull.add_arguments("a/b/c");
  ASSERT_TRUE(DownloadFiles(Typed(loggedOut),
                            {.record = nullptr, .request = pull, .localPath = "out", .force = true})
                  .ok());

  ASSERT_EQ(server_.calls.size(), 2u);
  const Call& upload = server_.calls[0];
  EXPECT_EQ(upload.name, "UploadDataset");
  EXPECT_EQ(upload.localPath, "./data");
  EXPECT_TRUE(upload.preMountGiven);
  EXPECT_FALSE(upload.leaderboard);
  const Call& download = server_.calls[1];
  EXPECT_EQ(download.name, "DownloadFiles");
  EXPECT_EQ(download.localPath, "out");
  EXPECT_TRUE(download.force);
  for (const Call& call : server_.calls) {
    EXPECT_EQ(call.request.revision(), build::kRevision);
    EXPECT_EQ(Words(call.request.full_command_line()), (V{"--trace", "ps", "-a"}));
    EXPECT_EQ(Words(call.request.arguments()).size(), 1u);
  }
  EXPECT_EQ(upload.request.command(), "dataset push");
  EXPECT_EQ(download.request.command(), "pull");
}

}  // namespace
}  // namespace vrex::cmdhelper
