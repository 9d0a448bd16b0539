#pragma once
// The dispatchers that every plain, upload and download command ends in: they complete the
// request with what every request carries and hand it to the service the command was given.
// Each gives Ok once the service ended its stream normally, and every failure as its error.
#include <string>
#include <string_view>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/cmdhelper/invocation.h"
#include "client/rpc/output/output_channel.h"
#include "client/rpc/service.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

// Sets the client revision and the process arguments `command_line` on `request`.
// With a code page 949 console (`encoding`) they are converted to UTF-8 like every other text of
// the request: the field is a protobuf string, which the service refuses to decode unless it is
// UTF-8.
void SetRevisionAndCommandLine(::protocol::ExecuteRequest& request, std::string_view encoding,
                               const std::vector<std::string>& command_line);

// How the interactive call shows the service's output.
struct InteractiveOptions {
  bool convert = true;                   // off only for "exec" and "publish"
  rpc::OutputChannel* output = nullptr;  // given only by "plot"
};

// Each dispatcher works for `invocation`: its login, its command line, its service.

// For commands the service runs interactively: prepare (prepare.h), the files of
// "dataset change" (attached_files.h), revision and command line, then the interactive call.
// The errors of prepare and of the attached files are returned before the call.
Status ExecuteInteractive(const Invocation& invocation, std::string_view path,
                          const std::vector<std::string>& arguments,
                          const InteractiveOptions& options = {});

// For the service's internal commands: prepare, revision and command line, the internal call.
Status Internal(const Invocation& invocation, std::string_view path,
                const std::vector<std::string>& arguments);

// For "dataset push", whose runner built the call's request: revision and command line, the
// upload call.
Status UploadDataset(const Invocation& invocation, rpc::UploadDatasetCall call);

// For the download commands, whose runners built the call's request: revision and command line,
// the download call.
Status DownloadFiles(const Invocation& invocation, rpc::DownloadFilesCall call);

}  // namespace vrex::cmdhelper
