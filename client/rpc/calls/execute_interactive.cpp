#include "client/rpc/calls/execute_interactive.h"

#include "client/logger/logger.h"
#include "client/rpc/calls/call_failure.h"
#include "client/rpc/calls/interrupt_watcher.h"
#include "client/rpc/calls/response_handler.h"
#include "client/rpc/connect.h"

namespace vrex::rpc {

void ExecuteInteractive(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                        bool convert, OutputChannel* output) {
  request.set_token(authinfo::GetToken(info));
  const std::string address = authinfo::GetServerAddress(info);
  const std::string certificate = authinfo::GetCertificate(info);
  Client client = newClient(address, certificate);

  Result<ExecuteStream> opened = client.front.ExecuteInteractive();
  if (!opened) FailCallOpening(opened.error(), address, "could not execute interactive");
  ExecuteStream stream = std::move(*opened);
  if (Status sent = stream.Send(request); !sent) logger::Fatal(sent.error());

  // The watcher holds its own handle of the stream, so it may half-close from its thread.
  InterruptWatcher watcher(request.command(), [stream]() mutable { stream.CloseSend(); });
  OutputPrinter printer(authinfo::GetEncoding(info), convert, output);
  ResponseHandler handler(
      {.server_logs_as_warnings = true, .address = address, .certificate = certificate}, printer,
      [&] {
        stream.Cancel();
        client.connection.Close();
      });
  ReceiveResponses(stream, "execute interactive failed:", handler);

  stream.CloseSend();
  watcher.Finish();
  stream.Cancel();
  client.connection.Close();
}

}  // namespace vrex::rpc
