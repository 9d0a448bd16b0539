// Windows side of the well-known directories; built only on Windows.
#include <windows.h>
// After windows.h, which it builds on.
#include <shlobj.h>

#include "client/platform/paths.h"

namespace vrex::platform {

std::filesystem::path TempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = ::GetTempPathW(MAX_PATH + 1, buf);
  return n == 0 ? std::filesystem::path(L"C:\\Windows\\Temp")
                : std::filesystem::path(std::wstring(buf, n));
}

Result<std::string> CurrentUserHomeDir() {
  PWSTR path = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &path))) {
    return Fail("user: current user's profile directory is unknown");
  }
  std::filesystem::path p(path);
  ::CoTaskMemFree(path);
  return p.u8string().empty() ? std::string()
                              : std::string(reinterpret_cast<const char*>(p.u8string().c_str()));
}

}  // namespace vrex::platform
