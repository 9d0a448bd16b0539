#pragma once
// UTF-8 reading and writing for the code page conversion.
#include <cstddef>
#include <string>
#include <string_view>

#include "client/base/utf8.h"

namespace vrex::characterencoding::detail {

using UTF8Char = utf8::Char;

// Reads the character starting at `text[at]`. kTruncated: the text ends after a correct start of a
// multi-byte character.
inline UTF8Char ReadUTF8(std::string_view text, std::size_t at) {
  return utf8::Read(text, at);
}

// Appends a code point of the Basic Multilingual Plane.
inline void AppendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace vrex::characterencoding::detail
