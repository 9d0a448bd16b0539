#pragma once
// The Run call: a source tree goes up with the prepared request, then the service's output comes
// back like an interactive command's.
#include <string>

#include "client/authinfo/authinfo.h"
#include "client/gitignore/matcher.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Sends `request` (its token set from `info`), the totals of `sourceDir` (an integrity pass that
// checks every name and the stored limits before any content goes), every file of `sourceDir`
// that `matcher` (may be null) does not ignore, and the end of the stream; then prints the
// answers until the service ends the stream. An empty `sourceDir` sends no files and zero
// totals. `hideclientlog` leaves out the per-file lines.
//
// Returns only after a normal end; every failure ends the process with its fatal line (exit
// status 1), and Ctrl-C after the totals went out with "<command> aborted: Interrupted by user".
void Run(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
         const std::string& sourceDir, bool hideclientlog, const gitignore::Matcher* matcher);

}  // namespace vrex::rpc
