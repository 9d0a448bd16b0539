#pragma once
// Strict UTF-8 reading and writing (no overlong forms, no surrogates, nothing above U+10FFFF).
// Written by hand: the standard library has no usable converter and these few lines need none.
#include <cstddef>
#include <string>
#include <string_view>

namespace vrex::characterencoding::detail {

struct UTF8Char {
  enum class Kind { kValid, kInvalid, kTruncated };
  Kind kind;
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes taken by a valid character
};

// Reads the character starting at `text[at]`. kTruncated: the text ends after a correct start of a
// multi-byte character.
inline UTF8Char ReadUTF8(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {UTF8Char::Kind::kValid, lead, 1};
  std::size_t length;
  char32_t cp;
  unsigned char second_min = 0x80, second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) second_min = 0xA0;  // overlong
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) second_min = 0x90;  // overlong
    if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
  } else {
    return {UTF8Char::Kind::kInvalid};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {UTF8Char::Kind::kTruncated};
    const unsigned char b = byte(at + i);
    const unsigned char lo = i == 1 ? second_min : 0x80;
    const unsigned char hi = i == 1 ? second_max : 0xBF;
    if (b < lo || b > hi) return {UTF8Char::Kind::kInvalid};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {UTF8Char::Kind::kValid, cp, length};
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
