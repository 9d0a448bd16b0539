#pragma once
// The server-client calls the dispatchers end in. The server client sits below this package, so
// the entry point installs its calls here at start-up; tests install a recording fake.
#include <functional>
#include <string>
#include <string_view>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/gitignore/matcher.h"
#include "client/rpc/output/channel.h"
#include "protocol/front.pb.h"

namespace vrex::cmdhelper {

// Each call sets the request's token itself and gives Ok only after the service ended its stream
// normally; every failure is given back as its error. `record` may be null (absent record).
struct ServerCalls {
  // Bidirectional stream; `convert` turns the output conversion to the console encoding on;
  // `output`, when not null, also receives every printed text ("plot" only).
  std::function<Status(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                       bool convert, rpc::OutputChannel* output)>
      ExecuteInteractive;
  // Server stream; output is always converted.
  std::function<Status(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request)>
      Internal;
  // Uploads the source tree `sourceDir` (none when empty) with the run request, skipping what
  // `matcher` (may be null) ignores; `hideClientLog` leaves out the per-file lines.
  std::function<Status(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                       const std::string& sourceDir, bool hideClientLog,
                       const gitignore::Matcher* matcher)>
      Run;
  // Pushes the directory `localPath` as a dataset.
  std::function<Status(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                       const std::string& localPath, bool preMountGiven, bool leaderboard)>
      UploadDataset;
  // Writes the streamed files below `localPath`.
  std::function<Status(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                       const std::string& localPath, bool force)>
      DownloadFiles;
};

// Replaces the installed calls (all of them; a member left empty is "not installed").
void SetServerCalls(ServerCalls calls);
// The installed calls. Dispatching to a call that was never installed gives the internal error
// "no server client for <call>".
const ServerCalls& GetServerCalls();

}  // namespace vrex::cmdhelper
