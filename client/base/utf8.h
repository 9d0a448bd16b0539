#pragma once
// Strict UTF-8 reading (no overlong forms, no surrogates, nothing above U+10FFFF), shared by
// every place that walks text one character at a time.
#include <cstddef>
#include <string_view>

namespace vrex::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct Char {
  enum class Kind { kValid, kInvalid, kTruncated };
  Kind kind;
  char32_t code_point = 0;
  std::size_t length = 0;  // bytes taken by a valid character
};

// Reads the character starting at `text[at]` (at < text.size()). kTruncated: the text ends after a
// correct start of a multi-byte character.
inline Char Read(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {Char::Kind::kValid, lead, 1};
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
    return {Char::Kind::kInvalid};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return {Char::Kind::kTruncated};
    const unsigned char b = byte(at + i);
    const unsigned char lo = i == 1 ? second_min : 0x80;
    const unsigned char hi = i == 1 ? second_max : 0xBF;
    if (b < lo || b > hi) return {Char::Kind::kInvalid};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {Char::Kind::kValid, cp, length};
}

// The character at `text[at]`, or U+FFFD taking one byte when no valid character starts there,
// so a walk over invalid text resynchronises byte by byte.
inline char32_t ReadOrReplace(std::string_view text, std::size_t at, std::size_t& length) {
  const Char c = Read(text, at);
  if (c.kind != Char::Kind::kValid) {
    length = 1;
    return kReplacementCharacter;
  }
  length = c.length;
  return c.code_point;
}

}  // namespace vrex::utf8
