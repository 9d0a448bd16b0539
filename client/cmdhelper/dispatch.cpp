#include "client/cmdhelper/dispatch.h"

#include <utility>

#include "client/cmdhelper/attached_files.h"
#include "client/cmdhelper/command_line.h"
#include "client/cmdhelper/console_text.h"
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

void SetRevisionAndCommandLine(::protocol::ExecuteRequest& request, std::string_view encoding) {
  request.set_revision(std::string(build::kRevision));
  request.clear_full_command_line();
  // Only a code page 949 console needs converting; an unknown encoding is reported by the
  // request's other texts and by the output conversion.
  const bool convert = encoding == kEncodingCP949;
  for (const std::string& word : CommandLine()) {
    if (!convert) {
      request.add_full_command_line(word);
      continue;
    }
    // Decoding from code page 949 never fails.
    Result<std::string> converted = ConsoleTextToUTF8(word, encoding);
    request.add_full_command_line(converted ? std::move(*converted) : word);
  }
}

Status ExecuteInteractive(std::string_view path, const std::vector<std::string>& arguments,
                          bool convert, rpc::OutputChannel* output) {
  Result<PreparedRequest> prepared = prepare(path, arguments);
  if (!prepared) return prepared.error();
  if (path == "dataset change") {
    if (Status attached = AttachDatasetChangeFiles(prepared->request); !attached) return attached;
  }
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record));
  Installed(GetServerCalls().ExecuteInteractive, "ExecuteInteractive")(
      prepared->record, std::move(prepared->request), convert, output);
  return Ok();
}

Status Internal(std::string_view path, const std::vector<std::string>& arguments) {
  Result<PreparedRequest> prepared = prepare(path, arguments);
  if (!prepared) return prepared.error();
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record));
  Installed(GetServerCalls().Internal, "Internal")(prepared->record, std::move(prepared->request));
  return Ok();
}

void UploadDataset(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                   const std::string& localPath, bool preMountGiven, bool leaderboard) {
  SetRevisionAndCommandLine(request, authinfo::GetEncoding(record));
  Installed(GetServerCalls().UploadDataset, "UploadDataset")(record, std::move(request), localPath,
                                                             preMountGiven, leaderboard);
}

void DownloadFiles(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                   const std::string& localPath, bool force) {
  SetRevisionAndCommandLine(request, authinfo::GetEncoding(record));
  Installed(GetServerCalls().DownloadFiles, "DownloadFiles")(record, std::move(request), localPath,
                                                             force);
}

}  // namespace vrex::cmdhelper
