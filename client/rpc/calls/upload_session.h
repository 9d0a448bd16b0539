#pragma once
// What the two upload calls (Run, UploadDataset) share: the request, the integrity pass and the
// totals, the Ctrl-C watcher, the sending of the tree, the end of the stream and the service's
// answers. Each call gives only what is its own.
#include <optional>
#include <string_view>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/rpc/calls/call_session.h"
#include "client/rpc/calls/tree_upload.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

struct UploadCall {
  // The opening of the call's stream, and what its failure says: "<what>: <error>".
  std::string_view what = {};
  Result<UploadStream> (*open)(FrontClient&) = nullptr;
  // The tree that goes up; none: no file is read or sent, and the totals are 0.
  std::optional<TreeUpload::Settings> files = {};
  // The "sending - ..." lines before and after the files, and the progress task between them.
  bool progress = false;
  // How the answers are taken (CallSession::Answers, CallSession::ReceiveAnswers).
  bool server_logs_as_warnings = false;
  std::string_view receive_failure = {};  // "run failed:"
};

// Sends `request` (its token set from `info`), the totals of the tree after its integrity pass,
// every file of it and the end of the stream; then prints the answers until the service ends
// the stream.
//
// Errors: the opening's (after the network hint); the integrity pass's; a send, walk or read
// error (after the service's reasons, drained); "<receive_failure> <error>" when the answer
// stream breaks; the service's failure message; kNeedsUpdate; after Ctrl-C once the totals went
// out, kInterrupted "<command> aborted: Interrupted by user".
Status Upload(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
              UploadCall upload);

}  // namespace vrex::rpc
