#pragma once
// After a failed send on an upload stream: the service has ended the call, and why is in what it
// sent back.
#include "client/rpc/front_client.h"

namespace vrex::rpc::transfer {

// Closes the sending side, then logs every answer still to come as "file upload failed: <msg>"
// (info level) until the end of the stream; a receive failure is logged as "file upload failed:
// <error>" and ends the draining. The caller then ends with its own fatal line.
void recvRemainedMessageOnError(UploadStream& stream);

}  // namespace vrex::rpc::transfer
