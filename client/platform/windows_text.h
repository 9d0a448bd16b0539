/*
 * Both conversions call Windows twice: without a buffer to learn the length, then again to fill a
 * string of exactly that length. The input's size is passed along, so a view needs no terminating
 * null and the count includes none.
 */
#pragma once
// UTF-8 text to and from the UTF-16 of the Windows calls (Windows builds only).
#include <windows.h>

#include <string>
#include <string_view>

namespace vrex::platform {

inline std::wstring Wide(std::string_view utf8) {
  // Windows refuses a length of 0, so empty text returns early.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

inline std::string Utf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace vrex::platform
