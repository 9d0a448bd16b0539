// Windows side of the file helpers; built only on Windows.
#include <windows.h>

#include <string>

#include "client/platform/files.h"

namespace vrex::platform {

Status SetHidden(const std::filesystem::path& path) {
  if (!::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN)) {
    return Fail("SetFileAttributesW failed: " + std::to_string(::GetLastError()));
  }
  return Ok();
}

}  // namespace vrex::platform
