/*
 * Runs a command whose request travels with the opening of the stream. The token therefore has to
 * be set before Open, and nothing more is sent here: what follows is watching, printing the
 * answers and finishing.
 */
#include "client/rpc/calls/internal.h"

#include "client/rpc/calls/call_session.h"

namespace vrex::rpc {

Status Internal(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request) {
  request.set_token(authinfo::GetToken(info));
  CallSession<InternalStream> call(info);
  if (Status opened = call.Open("could not execute internal",
                                [&](FrontClient& front) { return front.Internal(request); });
      !opened) {
    return opened;
  }

  call.Watch(request.command());
  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler = call.Answers(printer, /*server_logs_as_warnings=*/false);
  if (Status received = call.ReceiveAnswers("execute internal failed:", handler); !received) {
    return received;
  }
  return call.Finish();
}

}  // namespace vrex::rpc
