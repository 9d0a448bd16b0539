#pragma once
// The outcome of a call: a gRPC status code with its wire number and a message.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::rpc::grpc {

// gRPC's status codes, numbered as on the wire. Each comment says what the caller should do.
enum class StatusCode : int {
  kOk = 0,                  // nothing: the call succeeded
  kCancelled = 1,           // nothing: the caller itself cancelled the call
  kUnknown = 2,             // report it: an error without a better code
  kInvalidArgument = 3,     // fix the request: it is wrong whatever the state
  kDeadlineExceeded = 4,    // check, then retry: the call ran out of time and may have taken effect
  kNotFound = 5,            // fix the request: the named thing does not exist
  kAlreadyExists = 6,       // nothing or rename: the thing to create exists
  kPermissionDenied = 7,    // don't retry: the caller may not do this
  kResourceExhausted = 8,   // send less or retry later: a quota or size limit was hit
  kFailedPrecondition = 9,  // fix the state first, then retry
  kAborted = 10,            // retry the whole operation: it collided with another one
  kOutOfRange = 11,         // fix the request: past a valid range
  kUnimplemented = 12,      // don't retry: the service does not offer this
  kInternal = 13,           // report it: a broken invariant, such as malformed data
  kUnavailable = 14,        // retry later, check the network: the service can't be reached
  kDataLoss = 15,           // report it: data was lost or corrupted
  kUnauthenticated = 16,    // log in again: the credentials are missing or invalid
};

// "OK", "Canceled", "Unknown", ..., "Unauthenticated".
std::string_view CodeName(StatusCode code);
// A wire number as a code; numbers outside 0-16 become kUnknown.
StatusCode CodeFromNumber(int64_t number);

struct RpcStatus {
  StatusCode code = StatusCode::kOk;
  std::string message;
  // The HTTP status of an answer that was not gRPC's (a proxy's page), 0 otherwise.
  int http_status = 0;

  bool ok() const { return code == StatusCode::kOk; }
  // "rpc error: code = Unavailable desc = <message>"; "OK" for success.
  std::string ToString() const;
  // The error value the rest of the client passes around: ToString() as its message, the code as
  // its rpc_code(); for an HTTP 413 the note that an HTTP proxy refused the request.
  Error ToError() const;
};

inline RpcStatus MakeStatus(StatusCode code, std::string message) {
  return RpcStatus{code, std::move(message)};
}

// The code of an error made by ToError(); kUnknown for any other error.
StatusCode CodeOf(const Error& error);

}  // namespace vrex::rpc::grpc
