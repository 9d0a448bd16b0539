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

Status ExecuteInteractive(rpc::Service& service, std::string_view path,
                          const std::vector<std::string>& arguments, bool convert,
                          rpc::OutputChannel* output) {
  Result<PreparedRequest> prepared = prepare(path, arguments);
  if (!prepared) return prepared.error();
  if (path == "dataset change") {
    if (Status attached = AttachDatasetChangeFiles(prepared->request); !attached) return attached;
  }
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record));
  return service.ExecuteInteractive({.record = prepared->record,
                                     .request = std::move(prepared->request),
                                     .convert = convert,
                                     .output = output});
}

Status Internal(rpc::Service& service, std::string_view path,
                const std::vector<std::string>& arguments) {
  Result<PreparedRequest> prepared = prepare(path, arguments);
  if (!prepared) return prepared.error();
  SetRevisionAndCommandLine(prepared->request, authinfo::GetEncoding(prepared->record));
  return service.Internal(prepared->record, std::move(prepared->request));
}

Status UploadDataset(rpc::Service& service, rpc::UploadDatasetCall call) {
  SetRevisionAndCommandLine(call.request, authinfo::GetEncoding(call.record));
  return service.UploadDataset(std::move(call));
}

Status DownloadFiles(rpc::Service& service, rpc::DownloadFilesCall call) {
  SetRevisionAndCommandLine(call.request, authinfo::GetEncoding(call.record));
  return service.DownloadFiles(std::move(call));
}

}  // namespace vrex::cmdhelper
