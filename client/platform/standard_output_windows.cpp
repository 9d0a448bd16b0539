// Windows side of the service output and the client's own lines; built only on Windows.
// Redirected output gets the bytes as they are (that is what the CP949 conversion prepares them
// for). A console gets characters: the bytes are decoded from their code page (the service
// output's, or UTF-8 for the client's own lines) and written as UTF-16, so they show right
// whatever code page the console is set to, and the console's code page is never changed.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

#include "client/platform/standard_output.h"
#include "client/platform/standard_output_internal.h"

namespace vrex::platform {
namespace {

std::atomic<unsigned> g_code_page{CP_UTF8};
std::string g_console_pending;  // an incomplete character from the last console write; held
                                // with the output lock

Status WriteFailure(const char* what) {
  DWORD error = ::GetLastError();
  return SystemFail(std::string(what) + ": error " + std::to_string(error),
                    static_cast<int>(error));
}

// How many bytes at the end of `bytes` start a character that is not complete yet.
size_t IncompleteTail(const std::string& bytes, unsigned code_page) {
  if (code_page == CP_UTF8) {
    size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
      auto c = static_cast<unsigned char>(bytes[n - back]);
      if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
      size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return need > back ? back : 0;
    }
    return 0;
  }
  // A double-byte code page: walk the characters from the start.
  size_t i = 0;
  while (i < bytes.size()) {
    if (::IsDBCSLeadByteEx(code_page, static_cast<BYTE>(bytes[i]))) {
      if (i + 1 == bytes.size()) return 1;
      i += 2;
    } else {
      ++i;
    }
  }
  return 0;
}

// Writes `bytes` in `code_page` to the console `out` as characters. `pending` holds the start of
// a character cut by the end of the previous write, and takes the one cut by this one.
Status WriteConsoleText(HANDLE out, std::string_view bytes, unsigned code_page,
                        std::string& pending, const char* what) {
  std::string text = pending + std::string(bytes);
  size_t tail = IncompleteTail(text, code_page);
  pending = text.substr(text.size() - tail);
  text.resize(text.size() - tail);
  if (text.empty()) return Ok();
  int n =
      ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  std::wstring_view rest(wide);
  while (!rest.empty()) {
    DWORD written = 0;
    DWORD chunk = rest.size() > 0x8000u ? 0x8000u : static_cast<DWORD>(rest.size());
    if (!::WriteConsoleW(out, rest.data(), chunk, &written, nullptr) || written == 0) {
      return WriteFailure(what);
    }
    rest.remove_prefix(written);
  }
  return Ok();
}

// The bytes unchanged to a file or a pipe.
Status WriteBytes(HANDLE out, std::string_view bytes, const char* what) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(out, bytes.data(), chunk, &written, nullptr)) return WriteFailure(what);
    bytes.remove_prefix(written);
  }
  return Ok();
}

}  // namespace

Status standard_output_system::WriteOutput(std::string_view bytes) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) {
    return Fail("write standard output: no standard output handle");
  }
  DWORD mode = 0;
  if (::GetConsoleMode(out, &mode)) {
    return WriteConsoleText(out, bytes, g_code_page.load(), g_console_pending,
                            "write standard output");
  }
  return WriteBytes(out, bytes, "write standard output");
}

namespace {

// Standard error: UTF-8 text. Its own lock and held-back bytes, as std::cerr may flush a piece
// that ends inside a character.
std::mutex g_error_lock;
std::string g_error_pending;  // g_error_lock

}  // namespace

Status standard_output_system::WriteError(std::string_view utf8) {
  std::lock_guard lk(g_error_lock);
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) {
    return Fail("write standard error: no standard error handle");
  }
  DWORD mode = 0;
  if (::GetConsoleMode(err, &mode)) {
    return WriteConsoleText(err, utf8, CP_UTF8, g_error_pending, "write standard error");
  }
  return WriteBytes(err, utf8, "write standard error");
}

namespace {

// std::cerr's buffer: gathers what is written and hands it to WriteError at each flush.
class ErrorStreamBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) text_.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<size_t>(n));
    return n;
  }
  int sync() override {
    std::string text;
    text.swap(text_);
    return standard_output_system::WriteError(text).ok() ? 0 : -1;
  }

 private:
  std::string text_;
};

}  // namespace

void SetStandardOutputCodePage(unsigned code_page) {
  g_code_page = code_page;
}

void RouteErrorStream() {
  std::cerr.flush();
  static auto* buffer = new ErrorStreamBuffer;  // never destroyed: std::cerr outlives statics
  std::cerr.rdbuf(buffer);
}

}  // namespace vrex::platform
