#include "client/cmdhelper/dispatch.h"

#include <utility>

#include "client/cmdhelper/attached_files.h"
#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/prepare.h"
#include "client/version/build_values.h"

namespace vrex::cmdhelper {
void SetRevisionAndCommandLine(::protocol::ExecuteRequest& request, std::string_view encoding,
                               const std::vector<std::string>& command_line) {
  request.set_revision(std::string(build::kRevision));
  request.clear_full_command_line();
  // Only a code page 949 console needs converting; an unknown encoding is reported by the
  // request's other texts and by the output conversion.
  const bool convert = encoding == kEncodingCP949;
  for (const std::string& word : command_line) {
    if (!convert) {
      request.add_full_command_line(word);
      continue;
    }
    // Decoding from code page 949 never fails.
    Result<std::string> converted = ConsoleTextToUTF8(word, encoding);
    request.add_full_command_line(converted ? std::move(*converted) : word);
  }
}

Status ExecuteInteractive(const Invocation& invocation, std::string_view path,
                          const std::vector<std::string>& arguments,
                          const InteractiveOptions& options) {
  Result<PreparedRequest> prepared = prepare(invocation.login, path, arguments);
  if (!prepared) return prepared.error();
  if (path == "dataset change") {
    if (Status attached = AttachDatasetChangeFiles(prepared->request); !attached) return attached;
  }
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record),
                            invocation.command_line);
  return invocation.service.ExecuteInteractive({.record = prepared->record,
                                                .request = std::move(prepared->request),
                                                .convert = options.convert,
                                                .output = options.output});
}

Status Internal(const Invocation& invocation, std::string_view path,
                const std::vector<std::string>& arguments) {
  Result<PreparedRequest> prepared = prepare(invocation.login, path, arguments);
  if (!prepared) return prepared.error();
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record),
                            invocation.command_line);
  return invocation.service.Internal(prepared->record, std::move(prepared->request));
}

Status UploadDataset(const Invocation& invocation, rpc::UploadDatasetCall call) {
  SetRevisionAndCommandLine(call.request, authinfo::GetEncoding(call.record),
                            invocation.command_line);
  return invocation.service.UploadDataset(std::move(call));
}

Status DownloadFiles(const Invocation& invocation, rpc::DownloadFilesCall call) {
  SetRevisionAndCommandLine(call.request, authinfo::GetEncoding(call.record),
                            invocation.command_line);
  return invocation.service.DownloadFiles(std::move(call));
}

}  // namespace vrex::cmdhelper
