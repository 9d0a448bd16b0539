#include "client/platform/files.h"

namespace vrex::platform {

// Dot-files are hidden by convention on Linux.
Status SetHidden(const std::filesystem::path&) { return Ok(); }

}  // namespace vrex::platform
