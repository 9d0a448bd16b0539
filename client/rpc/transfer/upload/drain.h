#pragma once
// After a failed send on an upload stream: the service has ended the call, and why is in what it
// sent back.
#include "client/base/result.h"
#include "client/rpc/transfer/upload/upload_stream.h"
#include "protocol/front.pb.h"

namespace vrex::rpc::transfer {

// Closes the sending side, then logs every answer still to come as "file upload failed: <msg>"
// (info level) until the end of the stream; a receive failure is logged as "file upload failed:
// <error>" and ends the draining. The caller then ends with its own fatal line.
void recvRemainedMessageOnError(UploadStreamRef stream);

// Ends an upload that can't go on for a reason of its own, such as a file that can no longer be
// read: drains the service's answers as after a failed send (recvRemainedMessageOnError), then
// gives `error` back for the caller's fatal line.
Error abandonUpload(UploadStreamRef stream, Error error);

// Sends `message`; when the stream refuses it, drains the service's reasons
// (recvRemainedMessageOnError) and returns the send error.
Status sendOrDrain(UploadStreamRef stream, const ::protocol::FileDataToServer& message,
                   bool moreFollows = false);

}  // namespace vrex::rpc::transfer
