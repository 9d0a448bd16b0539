#pragma once
// The login directory: where the stored login record and its lock file live.
#include <filesystem>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::util {

// The value of VREX_AUTH_DIR when it is set, otherwise the current user's home directory (UTF-8).
// Fails with the fatal line to show for an empty VREX_AUTH_DIR, a failed user lookup and an
// empty home directory.
Result<std::string> GetHomeDir();

// Conversions between UTF-8 text and paths (the narrow form is not UTF-8 on every system).
std::filesystem::path PathFromUtf8(std::string_view text);
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace vrex::util
