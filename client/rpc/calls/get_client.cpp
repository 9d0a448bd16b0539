#include "client/rpc/calls/get_client.h"

#include <string>

#include "client/logger/logger.h"
#include "client/rpc/calls/call_session.h"

namespace vrex::rpc {

Status GetClient(
    std::string_view address, std::string_view certificate,
    const ::protocol::GetClientRequest& request,
    const std::function<Status(const ::protocol::GetClientResponse::TypeContent&)>& piece) {
  CallSession<GetClientStream> call{std::string(address), std::string(certificate)};
  if (Status opened = call.Open("could not execute getclient",
                                [&](FrontClient& front) { return front.GetClient(request); });
      !opened) {
    return opened;
  }
  GetClientStream& stream = call.stream();
  ::protocol::GetClientResponse message;
  for (;;) {
    Result<bool> received = stream.ReceiveInto(message);
    if (!received) {
      return received.error().Reworded(logger::Sprint("unable to check: ", received.error()));
    }
    if (!*received) break;
    switch (message.var_case()) {
      case ::protocol::GetClientResponse::kResponse:
        if (message.response().success()) continue;
        return Fail(message.response().msg());
      case ::protocol::GetClientResponse::kContent:
        if (Status taken = piece(message.content()); !taken) return taken;
        continue;
      default:
        return Fail("invalid stream message sequence");
    }
  }
  return call.Finish();
}

}  // namespace vrex::rpc
