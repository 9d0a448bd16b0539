/*
 * Completes requests and passes them to the service. Two dispatchers build the request with
 * prepare, and two take one that the caller has built; all four then add the revision and command
 * line through SetRevisionAndCommandLine before the call. The login record supplies the console
 * encoding for that step and goes along with the request.
 */
#include "client/cmdhelper/dispatch.h"

#include <utility>

#include "client/cmdhelper/attached_files.h"
#include "client/cmdhelper/command_line.h"
#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/prepare.h"
#include "client/version/build_values.h"

namespace vrex::cmdhelper {
namespace {}  // namespace

void SetRevisionAndCommandLine(::protocol::ExecuteRequest& request, std::string_view encoding) {
  request.set_revision(std::string(build::kRevision));
  // Words are appended below, so a request that already held some would otherwise carry both sets.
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
    // Falling back to the recorded word keeps the field's words equal in number and order to those
    // of CommandLine().
    request.add_full_command_line(converted ? std::move(*converted) : word);
  }
}

Status ExecuteInteractive(rpc::Service& service, std::string_view path,
                          const std::vector<std::string>& arguments, bool convert,
                          rpc::OutputChannel* output) {
  Result<PreparedRequest> prepared = prepare(path, arguments);
  if (!prepared) return prepared.error();
  // The exact path decides: under another command, a flag named "data-loader" would keep its text
  // and attach nothing.
  if (path == "dataset change") {
    if (Status attached = AttachDatasetChangeFiles(prepared->request); !attached) return attached;
  }
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record));
  // The request is moved out here, so prepared->request must not be relied on afterwards.
  return service.ExecuteInteractive(prepared->record, std::move(prepared->request), convert,
                                    output);
}

Status Internal(rpc::Service& service, std::string_view path,
                const std::vector<std::string>& arguments) {
  Result<PreparedRequest> prepared = prepare(path, arguments);
  if (!prepared) return prepared.error();
  // No file step comes before this, so text flags go out as prepare left them.
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record));
  return service.Internal(prepared->record, std::move(prepared->request));
}

// The request is taken by value: the additions made here do not reach a copy the caller keeps.
Status UploadDataset(rpc::Service& service, const authinfo::AuthInfo* record,
                     ::protocol::ExecuteRequest request, const std::string& localPath,
                     bool preMountGiven, bool leaderboard) {
  SetRevisionAndCommandLine(request, authinfo::GetEncoding(record));
  return service.UploadDataset(record, std::move(request), localPath, preMountGiven, leaderboard);
}

Status DownloadFiles(rpc::Service& service, const authinfo::AuthInfo* record,
                     ::protocol::ExecuteRequest request, const std::string& localPath, bool force) {
  SetRevisionAndCommandLine(request, authinfo::GetEncoding(record));
  return service.DownloadFiles(record, std::move(request), localPath, force);
}

}  // namespace vrex::cmdhelper
