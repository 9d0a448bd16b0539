#pragma once
// The DownloadFiles call: the service streams files (and text) down; they are written below a
// local directory.
#include <string>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Sends `request` (its token set from `info`) as the one message of a DownloadFiles stream on a
// connection of its own, then receives until the service ends the stream: its text is printed
// (converted to the stored console encoding), the totals start the once-a-second progress line,
// and every file is written below `localPath` (with `force`, existing files are written over;
// without, an existing file stops the download). A summary line ends a normal download.
//
// Errors: the opening failure ("could not execute download files: <error>", after the network
// hint when the service can't be reached), the send error, "file download failed: <error>" when
// the stream breaks, "invalid empty message", the file rules of transfer::DownloadWriter, a file
// that still lacked bytes when the stream ended, the service's failure message, kNeedsUpdate when
// the service says the client is outdated; after Ctrl-C, kInterrupted "<command> aborted:
// Interrupted by user".
Status DownloadFiles(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                     const std::string& localPath, bool force);

}  // namespace vrex::rpc
