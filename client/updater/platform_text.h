#pragma once
// The platform this client is built for, as the service expects it in login and self-update
// requests.
#include <string_view>

#include "client/platform/system.h"

namespace vrex::updater {

inline constexpr std::string_view kPlatform = platform::kWindows ? "windows amd64" : "linux amd64";

}  // namespace vrex::updater
