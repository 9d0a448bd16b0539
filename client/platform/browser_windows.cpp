#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <string>

#include "client/platform/browser.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {

Status OpenInBrowser(const std::string& address) {
  const std::wstring wide = Wide(address);
  // The shell hands the address to the registered handler as it is: no command interpreter
  // sees it. The result above 32 means the request was handed over.
  HINSTANCE result =
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  auto code = reinterpret_cast<INT_PTR>(result);
  if (code <= 32) return Error("open: ShellExecute failed with code " + std::to_string(code));
  return Ok();
}

}  // namespace vrex::platform
