// Windows side of the console line editor; built only on Windows.
#include <windows.h>

#include <optional>
#include <string>

#include "client/platform/console.h"

namespace vrex::platform {
namespace {

std::string ToUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
}

// Prompts and echo: characters on a console (whatever its code page), UTF-8 bytes elsewhere.
void WriteOut(const std::string& s) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  DWORD written = 0;
  if (::GetConsoleMode(out, &mode)) {
    int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), wide.data(), n);
    ::WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  ::WriteFile(out, s.data(), static_cast<DWORD>(s.size()), &written, nullptr);
}

Result<std::string> ReadPlainLine() {
  std::string line;
  char c;
  DWORD n = 0;
  bool any = false;
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  while (::ReadFile(in, &c, 1, &n, nullptr) && n == 1) {
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line.push_back(c);
  }
  if (!any) return Fail(kReadEndOfInput);
  return line;
}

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

Result<std::string> ReadConsoleLine(std::optional<char> mask) {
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
      return ToUtf8(line);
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
      WriteOut(ToUtf8(line.substr(line.size() - 2)));
    } else {
      WriteOut(ToUtf8(std::wstring(1, ch)));
    }
  }
}

}  // namespace

bool StdinIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

Result<std::string> LineEditor::ReadLine() {
  WriteOut(prompt_);
  return StdinIsTerminal() ? ReadConsoleLine(std::nullopt) : ReadPlainLine();
}

Result<std::string> LineEditor::ReadMasked(char mask) {
  WriteOut(prompt_);
  if (!StdinIsTerminal()) {
    auto line = ReadPlainLine();
    if (!line.ok()) WriteOut("\n");
    return line;
  }
  return ReadConsoleLine(mask);
}

}  // namespace vrex::platform
