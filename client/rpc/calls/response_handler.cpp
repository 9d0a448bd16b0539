/*
 * Sorts one service answer into an error, a warning or printed output. Success is tested first, so
 * the log flag of a failed answer is never looked at.
 */
#include "client/rpc/calls/response_handler.h"

#include "client/logger/logger.h"

namespace vrex::rpc {

Status ResponseHandler::Handle(const ::protocol::ExecuteResponse& response) {
  if (!response.success()) {
    if (response.need_to_update_client()) {
      return NeedsUpdateFail(settings_.address, settings_.certificate);
    }
    return Fail(response.msg());
  }
  if (settings_.server_logs_as_warnings && response.server_side_log_message()) {
    logger::Warning(response.msg());
    return Ok();
  }
  return printer_.Print(response.msg());
}

}  // namespace vrex::rpc
