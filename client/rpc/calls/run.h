#pragma once
// The Run call: a source tree goes up with the prepared request, then the service's output comes
// back like an interactive command's.
#include <string>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/gitignore/matcher.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Sends `request` (its token set from `info`), the totals of `sourceDir` (an integrity pass that
// checks every name and the stored limits before any content goes), every file of `sourceDir`
// that `matcher` (may be null) does not ignore, and the end of the stream; then prints the
// answers until the service ends the stream. An empty `sourceDir` sends no files and zero
// totals. `hideclientlog` leaves out the per-file lines.
//
// Ok after a normal end. Errors: every failure with its fatal line; kNeedsUpdate when the
// service says the client is outdated; after Ctrl-C once the totals went out, kInterrupted
// "<command> aborted: Interrupted by user".
Status Run(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
           const std::string& sourceDir, bool hideclientlog, const gitignore::Matcher* matcher);

}  // namespace vrex::rpc
