// Windows side of the environment; built only on Windows. The wide-character block is the
// authority there; the narrow one is in the ANSI code page.
#include <windows.h>

#include <filesystem>

#include "client/platform/environment.h"

namespace vrex::platform {

std::optional<std::string> LookupEnv(const std::string& name) {
  std::filesystem::path wide_name(std::u8string(name.begin(), name.end()));
  std::wstring buf(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    DWORD n =
        ::GetEnvironmentVariableW(wide_name.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(n);
  }
  auto u8 = std::filesystem::path(buf).u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace vrex::platform
