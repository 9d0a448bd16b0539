#include "client/rpc/calls/call_session.h"

#include "client/logger/logger.h"
#include "client/rpc/grpc/status.h"

namespace vrex::rpc {

Error CallOpeningError(const Error& error, std::string_view address, std::string_view what) {
  if (grpc::CodeOf(error) == grpc::StatusCode::kUnavailable) showCheckNetworkMessage(address);
  return error.Reworded(logger::Sprint(what, ": ", error));
}

}  // namespace vrex::rpc
