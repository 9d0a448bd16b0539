#pragma once
// Decoding one character of UTF-8 text, as the wildcard matcher and the line reader need it.
#include <cstddef>
#include <string_view>

#include "client/util/utf8.h"

namespace vrex::gitignore {

struct DecodedChar {
  char32_t code;       // U+FFFD for a byte that does not start a valid sequence
  std::size_t length;  // bytes taken, at least 1
};

// The character that starts at `pos` (< text.size()). An invalid or truncated sequence counts as
// one character of one byte, so every byte of the text belongs to exactly one character.
inline DecodedChar DecodeUtf8(std::string_view text, std::size_t pos) {
  std::size_t length = 1;
  const char32_t code = util::DecodeUtf8(text.substr(pos), length);
  return {code, length};
}

}  // namespace vrex::gitignore
