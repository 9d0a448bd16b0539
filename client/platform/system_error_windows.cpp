// Windows side of the system's error texts: the system's message table, as UTF-8.
#include <windows.h>

#include "client/platform/system_error.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {

std::string SystemMessage(int code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores the address of its own buffer in `text`, hence the cast
  // and the LocalFree below. Inserts are ignored because no arguments are given for placeholders
  // such as %1.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message = length > 0 && text != nullptr ? Utf8(std::wstring_view(text, length)) : "";
  if (text != nullptr) ::LocalFree(text);
  while (!message.empty() &&
         (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
    message.pop_back();
  }
  // Tested after the trimming, so a message of nothing but line ends also gives the number.
  if (message.empty()) return "error " + std::to_string(code);
  return message;
}

}  // namespace vrex::platform
