#pragma once
// Well-known directories.
#include <filesystem>
#include <string>

#include "client/base/result.h"

namespace vrex::platform {

// The operating system's directory for temporary files.
std::filesystem::path TempDir();

// The current user's home directory as the user database has it (may be empty); an error when
// the current user can't be looked up.
Result<std::string> CurrentUserHomeDir();

}  // namespace vrex::platform
