#include "client/cmdhelper/dispatch.h"

#include <utility>

#include "client/cmdhelper/attached_files.h"
#include "client/cmdhelper/command_line.h"
#include "client/cmdhelper/prepare.h"
#include "client/cmdhelper/server_calls.h"
#include "client/logger/logger.h"
#include "client/version/build_values.h"

namespace vrex::cmdhelper {
namespace {

// The installed call, or the internal error that the entry point never installed it.
template <typename Call>
const Call& Installed(const Call& call, std::string_view name) {
  if (!call) logger::InternalError(logger::Sprint("no server client for ", name));
  return call;
}

}  // namespace

void SetRevisionAndCommandLine(::protocol::ExecuteRequest& request) {
  request.set_revision(std::string(build::kRevision));
  request.clear_full_command_line();
  for (const std::string& word : CommandLine()) request.add_full_command_line(word);
}

void ExecuteInteractive(std::string_view path, const std::vector<std::string>& arguments,
                        bool convert, rpc::OutputChannel* output) {
  PreparedRequest prepared = prepare(path, arguments);
  if (path == "dataset change") AttachDatasetChangeFiles(prepared.request);
  SetRevisionAndCommandLine(prepared.request);
  Installed(GetServerCalls().ExecuteInteractive, "ExecuteInteractive")(
      prepared.record, std::move(prepared.request), convert, output);
}

void Internal(std::string_view path, const std::vector<std::string>& arguments) {
  PreparedRequest prepared = prepare(path, arguments);
  SetRevisionAndCommandLine(prepared.request);
  Installed(GetServerCalls().Internal, "Internal")(prepared.record, std::move(prepared.request));
}

void UploadDataset(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                   const std::string& localPath, bool preMountGiven, bool leaderboard) {
  SetRevisionAndCommandLine(request);
  Installed(GetServerCalls().UploadDataset, "UploadDataset")(record, std::move(request), localPath,
                                                             preMountGiven, leaderboard);
}

void DownloadFiles(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                   const std::string& localPath, bool force) {
  SetRevisionAndCommandLine(request);
  Installed(GetServerCalls().DownloadFiles, "DownloadFiles")(record, std::move(request), localPath,
                                                             force);
}

}  // namespace vrex::cmdhelper
