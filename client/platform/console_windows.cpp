// Windows side of the console line editor; built only on Windows.
#include <windows.h>

#include <optional>
#include <string>

#include "client/platform/console.h"

namespace vrex::platform {
namespace {

void WriteOut(const std::string& s) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), s.data(), static_cast<DWORD>(s.size()), &written,
              nullptr);
}

std::string ToUtf8(const std::wstring& w) {
  if (w.empty()) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                        nullptr);
  return out;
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

Result<std::string> ReadConsoleLine(std::optional<char> mask) {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  DWORD saved = 0;
  ::GetConsoleMode(in, &saved);
  ::SetConsoleMode(in, saved & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT));
  std::wstring line;
  Result<std::string> result = Fail(kReadEndOfInput);
  for (;;) {
    wchar_t ch;
    DWORD n = 0;
    if (!::ReadConsoleW(in, &ch, 1, &n, nullptr) || n == 0) {
      WriteOut("\r\n");
      break;
    }
    if (ch == L'\r' || ch == L'\n') {
      WriteOut("\r\n");
      result = ToUtf8(line);
      break;
    }
    if (ch == 3) {
      WriteOut("\r\n");
      result = Fail(kReadInterrupted);
      break;
    }
    if (ch == 26 && line.empty()) {  // Ctrl-Z
      WriteOut("\r\n");
      break;
    }
    if (ch == 8) {
      if (!line.empty()) {
        line.pop_back();
        WriteOut("\b \b");
      }
      continue;
    }
    if (ch < 0x20) continue;
    line.push_back(ch);
    WriteOut(mask ? std::string(1, *mask) : ToUtf8(std::wstring(1, ch)));
  }
  ::SetConsoleMode(in, saved);
  return result;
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
    if (!line.ok()) WriteOut("\r\n");
    return line;
  }
  return ReadConsoleLine(mask);
}

}  // namespace vrex::platform
