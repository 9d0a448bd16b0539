#pragma once
// The platform this client is built for, as the service expects it in login and self-update
// requests.
#include <string_view>

namespace vrex::updater {

#ifdef _WIN32
inline constexpr std::string_view kPlatform = "windows amd64";
#else
inline constexpr std::string_view kPlatform = "linux amd64";
#endif

}  // namespace vrex::updater
