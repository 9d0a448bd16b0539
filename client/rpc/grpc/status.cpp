#include "client/rpc/grpc/status.h"

#include <array>

namespace vrex::rpc::grpc {

namespace {
// Indexed by wire number, so the order must follow StatusCode; the array's size also bounds what
// CodeFromNumber() accepts.
constexpr std::array<std::string_view, 17> kNames = {
    "OK",       "Canceled",       "Unknown",          "InvalidArgument",   "DeadlineExceeded",
    "NotFound", "AlreadyExists",  "PermissionDenied", "ResourceExhausted", "FailedPrecondition",
    "Aborted",  "OutOfRange",     "Unimplemented",    "Internal",          "Unavailable",
    "DataLoss", "Unauthenticated"};
}  // namespace

std::string_view CodeName(StatusCode code) {
  // A negative code becomes a huge index here, so the one comparison below covers both ends.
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
  Error error = Fail(ToString()).set_rpc_code(code);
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
  // Only an error of the gRPC layer has a code, and an error is never a success: any other
  // error reads as unknown, whatever else it carries (a system error number, say).
  const std::optional<StatusCode> code = error.rpc_code();
  if (!code || *code == StatusCode::kOk) return StatusCode::kUnknown;
  return *code;
}

}  // namespace vrex::rpc::grpc
