/*
 * Ends the program when a call cannot be opened; the network hint has to come first, because
 * logger::Fatal does not return.
 */
#include "client/rpc/calls/call_failure.h"

#include "client/logger/logger.h"
#include "client/rpc/connect.h"
#include "client/rpc/grpc/status.h"

namespace vrex::rpc {

void FailCallOpening(const Error& error, std::string_view address, std::string_view what) {
  if (grpc::CodeOf(error) == grpc::StatusCode::kUnavailable) showCheckNetworkMessage(address);
  logger::Fatal(what, ": ", error);
}

}  // namespace vrex::rpc
