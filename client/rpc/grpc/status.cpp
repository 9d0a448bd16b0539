#include "client/rpc/grpc/status.h"

#include <array>

namespace vrex::rpc::grpc {

namespace {
constexpr std::array<std::string_view, 17> kNames = {
    "OK",       "Canceled",       "Unknown",          "InvalidArgument",   "DeadlineExceeded",
    "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
    "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
    "DataLoss", "Unauthenticated"};
}  // namespace

std::string_view CodeName(StatusCode code) {
  auto i = static_cast<size_t>(code);
  return i < kNames.size() ? kNames[i] : "Unknown";
}

StatusCode CodeFromNumber(int64_t number) {
  if (number < 0 || number >= static_cast<int64_t>(kNames.size())) return StatusCode::kUnknown;
  return static_cast<StatusCode>(number);
}

std::string RpcStatus::ToString() const {
  if (ok()) return "OK";
  std::string out = "rpc error: code = ";
  out.append(CodeName(code));
  out.append(" desc = ");
  out.append(message);
  return out;
}

Error RpcStatus::ToError() const {
  Error error(ToString(), static_cast<int>(code));
  // A gRPC service never answers 413: something that speaks HTTP in front of it set a size limit,
  // and whoever runs that can raise it.
  if (http_status == 413) {
    error.set_note(
        "the HTTP proxy in front of the service refused the request as too large: its "
        "administrator can raise the proxy's limit on the size of a request");
  }
  return error;
}

StatusCode CodeOf(const Error& error) {
  // An error is never a success: code 0 (an error made elsewhere) reads as unknown.
  if (error.code() == 0) return StatusCode::kUnknown;
  return CodeFromNumber(error.code());
}

}  // namespace vrex::rpc::grpc
