#include "client/rpc/calls/internal.h"

#include "client/logger/logger.h"
#include "client/rpc/calls/call_failure.h"
#include "client/rpc/calls/interrupt_watcher.h"
#include "client/rpc/calls/response_handler.h"
#include "client/rpc/connect.h"

namespace vrex::rpc {

void Internal(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request) {
  request.set_token(authinfo::GetToken(info));
  const std::string address = authinfo::GetServerAddress(info);
  const std::string certificate = authinfo::GetCertificate(info);
  Client client = newClient(address, certificate);

  Result<InternalStream> opened = client.front.Internal(request);
  if (!opened) FailCallOpening(opened.error(), address, "could not execute internal");
  InternalStream stream = std::move(*opened);

  InterruptWatcher watcher(request.command(), [stream]() mutable { stream.CloseSend(); });
  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler(
      {.server_logs_as_warnings = false, .address = address, .certificate = certificate}, printer,
      [&] {
        stream.Cancel();
        client.connection.Close();
      });
  ReceiveResponses(stream, "execute internal failed:", handler);

  stream.CloseSend();
  watcher.Finish();
  stream.Cancel();
  client.connection.Close();
}

}  // namespace vrex::rpc
