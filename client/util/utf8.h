#pragma once
// Reading UTF-8 one character at a time.
#include <cstddef>
#include <string_view>

namespace vrex::util {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;  // same as utf8::kReplacementCharacter

// Decodes the character at the start of `text` (not empty) and sets `length` to its byte count.
// An invalid sequence (bad lead byte, missing continuation, overlong form, surrogate, beyond
// U+10FFFF) gives kReplacementCharacter with a length of 1, so decoding resynchronises.
char32_t DecodeUtf8(std::string_view text, size_t& length);

}  // namespace vrex::util
