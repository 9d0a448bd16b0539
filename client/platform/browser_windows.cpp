#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>

#include "client/platform/browser.h"

namespace vrex::platform {

Status OpenInBrowser(const std::string& address) {
  int n = ::MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()),
                                nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, address.data(), static_cast<int>(address.size()), wide.data(),
                        n);
  // The shell hands the address to the registered handler as it is: no command interpreter
  // sees it. The result above 32 means the request was handed over.
  HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  auto code = reinterpret_cast<INT_PTR>(result);
  if (code <= 32) return Error("open: ShellExecute failed with code " + std::to_string(code));
  return Ok();
}

}  // namespace vrex::platform
