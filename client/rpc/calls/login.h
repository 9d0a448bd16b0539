#pragma once
// The login call.
#include <chrono>
#include <string_view>

#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Time the login call may take.
inline constexpr std::chrono::milliseconds kLoginTimeout{15000};

// The login call, with a 15-second limit, on a connection of its own. Gives the response of an
// accepted login. Errors: the network hint then "could not execute login: <error>" when the call
// fails (the hint only for Unavailable), "login failed: <msg>" when refused, kNeedsUpdate when
// the service says the client is outdated.
Result<::protocol::LoginResponse> Login(std::string_view address, std::string_view certificate,
                                        const ::protocol::LoginRequest& request);

}  // namespace vrex::rpc
