#pragma once
// Strict UTF-8 reading (no overlong forms, no surrogates, nothing above U+10FFFF), shared by
// every place that walks text one character at a time, and the writing of a code point.
#include <cstddef>
#include <string>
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

struct Decoded {
  char32_t code_point;
  std::size_t length;  // bytes taken, at least 1
};

// The character at `text[at]` (at < text.size()), or U+FFFD taking one byte when no valid
// character starts there (a truncated one included), so a walk over invalid text resynchronises
// byte by byte and every byte belongs to exactly one character.
inline Decoded ReadOrReplace(std::string_view text, std::size_t at) {
  const Char c = Read(text, at);
  if (c.kind != Char::Kind::kValid) return {kReplacementCharacter, 1};
  return {c.code_point, c.length};
}

// Appends the UTF-8 form of `cp` (a code point other than a surrogate).
inline void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace vrex::utf8
