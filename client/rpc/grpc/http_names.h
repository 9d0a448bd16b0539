#pragma once
// The names HTTP gives its status codes and HTTP/2 its error codes, as the stock gRPC client
// words them in its errors, so that what a proxy did reads the same in both clients.
#include <cstdint>
#include <string>
#include <string_view>

namespace vrex::rpc::grpc {

// "Bad Gateway" for 502, "Request Entity Too Large" for 413; "" for a code without a name.
std::string_view HttpStatusText(int status);
// "PROTOCOL_ERROR" for 1, "CANCEL" for 8; "unknown error code 0x2a" for a code without a name.
std::string Http2ErrorName(uint32_t code);

}  // namespace vrex::rpc::grpc
