#pragma once
// The GetClient call: the service streams a newer client down in pieces.
#include <functional>
#include <string_view>

#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Sends `request` with the opening of a GetClient stream to `address` (trusting `certificate`)
// and hands every content piece to `piece` until the service ends the stream. Errors: "could not
// execute getclient: <error>" (after the network hint when the service can't be reached),
// "unable to check: <error>" when the stream breaks, the service's failure message, "invalid
// stream message sequence" for an empty message, and the first error of `piece`.
Status GetClient(
    std::string_view address, std::string_view certificate,
    const ::protocol::GetClientRequest& request,
    const std::function<Status(const ::protocol::GetClientResponse::TypeContent&)>& piece);

}  // namespace vrex::rpc
