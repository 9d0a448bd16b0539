#include "client/rpc/calls/response_handler.h"

#include "client/rpc/self_update.h"

namespace vrex::rpc {

void ResponseHandler::Handle(const ::protocol::ExecuteResponse& response) {
  if (!response.success()) {
    if (response.need_to_update_client()) {
      if (give_up_call_) give_up_call_();
      selfUpdateAndRetry(settings_.address, settings_.certificate);
    }
    logger::FatalMessage(response.msg());
  }
  if (settings_.server_logs_as_warnings && response.server_side_log_message()) {
    logger::Warning(response.msg());
    return;
  }
  printer_.Print(response.msg());
}

}  // namespace vrex::rpc
