/*
 * Sends one command request on a stream of its own and prints what comes back. The request must go
 * out before the interrupt watch starts, and the watch runs before the first answer is received.
 */
#include "client/rpc/calls/execute_interactive.h"

#include "client/rpc/calls/call_session.h"

namespace vrex::rpc {

Status ExecuteInteractive(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                          bool convert, OutputChannel* output) {
  request.set_token(authinfo::GetToken(info));
  CallSession<ExecuteStream> call(info);
  if (Status opened = call.Open("could not execute interactive",
                                [](FrontClient& front) { return front.ExecuteInteractive(); });
      !opened) {
    return opened;
  }
  if (Status sent = call.stream().Send(request); !sent) return sent;

  // Send took the request without a move, so its command is still there to name the call.
  call.Watch(request.command());
  OutputPrinter printer(authinfo::GetEncoding(info), convert, output);
  ResponseHandler handler = call.Answers(printer, /*server_logs_as_warnings=*/true);
  if (Status received = call.ReceiveAnswers("execute interactive failed:", handler); !received) {
    return received;
  }
  return call.Finish();
}

}  // namespace vrex::rpc
