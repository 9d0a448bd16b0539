#include "client/rpc/transfer/upload/drain.h"

#include "client/logger/logger.h"

namespace vrex::rpc::transfer {

void recvRemainedMessageOnError(UploadStream& stream) {
  stream.CloseSend();
  ::protocol::ExecuteResponse response;
  for (;;) {
    Result<bool> received = stream.ReceiveInto(response);
    if (!received) {
      logger::Info("file upload failed: ", received.error());
      return;
    }
    if (!*received) return;
    logger::Info("file upload failed: ", response.msg());
  }
}

}  // namespace vrex::rpc::transfer
