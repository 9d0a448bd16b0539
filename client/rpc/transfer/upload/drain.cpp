/*
 * Reads out and logs what the service still answers once an upload has failed, then leaves the
 * caller with the error that started it.
 */
#include "client/rpc/transfer/upload/drain.h"

#include "client/logger/logger.h"

namespace vrex::rpc::transfer {

void recvRemainedMessageOnError(UploadStreamRef stream) {
  stream.CloseSend();
  ::protocol::ExecuteResponse response;
  for (;;) {
    Result<bool> received = stream.ReceiveInto(response);
    if (!received) {
      logger::Info("file upload failed: ", received.error());
      return;
    }
    // False without an error is the normal end of the stream.
    if (!*received) return;
    logger::Info("file upload failed: ", response.msg());
  }
}

Error abandonUpload(UploadStreamRef stream, Error error) {
  recvRemainedMessageOnError(stream);
  return error;
}

Status sendOrDrain(UploadStreamRef stream, const ::protocol::FileDataToServer& message,
                   bool moreFollows) {
  if (Status sent = stream.Send(message, moreFollows); !sent) {
    recvRemainedMessageOnError(stream);
    // The send error is returned; the drained answers only reach the log.
    return sent;
  }
  return Ok();
}

}  // namespace vrex::rpc::transfer
