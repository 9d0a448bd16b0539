#pragma once
// The texts that a call printed, for a caller that watches the output ("plot").
#include <string>

#include "client/base/channel.h"

namespace vrex::rpc {

using OutputChannel = Channel<std::string>;

}  // namespace vrex::rpc
