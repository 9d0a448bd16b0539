#pragma once
// The process environment, as UTF-8 text.
#include <optional>
#include <string>

namespace vrex::platform {

// The value of the environment variable `name`; nothing when it is not set (set to the empty
// text is not the same as not set).
std::optional<std::string> LookupEnv(const std::string& name);

}  // namespace vrex::platform
