#pragma once
// The UploadDataset call: a local directory goes up as a new dataset.
#include <string>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Sends `request` (its token set from `info`), checks every file below `localPath` (names, the
// stored dataset size limit and, with `leaderboard`, the leaderboard layout), sends the totals
// and every file, reporting progress once a second, then prints the service's answers until it
// ends the stream. With `preMounted` the dataset is a path the service mounts itself: no file is
// read or sent, and the totals are 0.
//
// Errors: the opening failure ("could not execute upload dataset: <error>", after the network
// hint when the service can't be reached), "total size of files cannot exceed <size>", a layout
// refusal, a walk, read or send error (after the service's reasons, drained), "file upload
// failed: <error>" when the answer stream breaks, the service's failure message, kNeedsUpdate;
// after Ctrl-C once the totals went out, kInterrupted "dataset push aborted: Interrupted by
// user". A refused file name still ends the process in the name check.
Status UploadDataset(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                     const std::string& localPath, bool preMounted, bool leaderboard);

}  // namespace vrex::rpc
