// Windows side of the console line editor; built only on Windows.
#include <windows.h>

#include <optional>
#include <string>

#include "client/platform/console.h"
#include "client/platform/console_internal.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {

namespace {

bool IsHighSurrogate(wchar_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLowSurrogate(wchar_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// Switches the console's input to key at a time, without echo and with Ctrl-C as a key, for as
// long as it lives.
class RawConsoleInput {
 public:
  explicit RawConsoleInput(HANDLE in) : in_(in) {
    if (!::GetConsoleMode(in_, &saved_)) return;
    active_ =
        ::SetConsoleMode(in_, saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                           ENABLE_PROCESSED_INPUT)) != 0;
  }
  ~RawConsoleInput() {
    if (active_) ::SetConsoleMode(in_, saved_);
  }
  RawConsoleInput(const RawConsoleInput&) = delete;
  RawConsoleInput& operator=(const RawConsoleInput&) = delete;

 private:
  HANDLE in_;
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

namespace console_system {

// Prompts and echo: characters on a console (whatever its code page), UTF-8 bytes elsewhere.
void WriteOut(std::string_view s) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  if (::GetConsoleMode(out, &mode)) {
    const std::wstring wide = Wide(s);
    ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  ::WriteFile(out, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

bool ReadByte(char& c) {
  DWORD n = 0;
  return ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n == 1;
}

Result<std::string> ReadTerminalLine(const std::optional<char>& mask) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  RawConsoleInput raw(in);
  std::wstring line;
  for (;;) {
    wchar_t ch;
    DWORD n = 0;
    if (!::ReadConsoleW(in, &ch, 1, &n, nullptr) || n == 0) {
      WriteOut("\n");
      return Fail(kReadEndOfInput);
    }
    if (ch == L'\r' || ch == L'\n') {
      WriteOut("\n");
      return Utf8(line);
    }
    if (ch == 3) {  // Ctrl-C
      WriteOut("\n");
      return Fail(kReadInterrupted);
    }
    if (ch == 26 || ch == 4) {  // Ctrl-Z (or Ctrl-D) ends input only on an empty line
      if (line.empty()) {
        WriteOut("\n");
        return Fail(kReadEndOfInput);
      }
      continue;
    }
    if (ch == 8 || ch == 0x7F) {
      if (!line.empty()) {
        line.pop_back();
        if (!line.empty() && IsHighSurrogate(line.back())) line.pop_back();
        WriteOut("\b \b");
      }
      continue;
    }
    if (ch < 0x20) continue;  // other control keys do nothing
    line.push_back(ch);
    if (IsHighSurrogate(ch)) continue;  // shown with its second half
    if (mask) {
      WriteOut(std::string(1, *mask));
    } else if (IsLowSurrogate(ch) && line.size() >= 2) {
      WriteOut(Utf8(line.substr(line.size() - 2)));
    } else {
      WriteOut(Utf8(std::wstring(1, ch)));
    }
  }
}

}  // namespace console_system

bool StdinIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

}  // namespace vrex::platform
