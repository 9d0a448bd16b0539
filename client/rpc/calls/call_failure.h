#pragma once
// The ending of a call that could not be opened.
#include <string_view>

#include "client/base/result.h"

namespace vrex::rpc {

// Fatal "<what>: <error>" (what: "could not execute interactive", ...), preceded by the network
// hint for `address` when the service could not be reached (status Unavailable).
[[noreturn]] void FailCallOpening(const Error& error, std::string_view address,
                                  std::string_view what);

}  // namespace vrex::rpc
