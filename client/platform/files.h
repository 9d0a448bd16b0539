#pragma once
#include <filesystem>

#include "client/base/result.h"

namespace vrex::platform {

// Marks a file hidden (Windows attribute); a no-op where dot-names already hide files.
Status SetHidden(const std::filesystem::path& path);

}  // namespace vrex::platform
