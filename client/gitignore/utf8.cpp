/*
 * Turns UTF-8 bytes into code points one at a time and tells which code points are white space.
 * DecodeUtf8 takes the length from the first byte, adds six bits from each following byte and
 * checks the finished value last. Every failure gives U+FFFD with length 1, so a caller that adds
 * the length moves forward and tries again at the next byte.
 */
#include "client/gitignore/utf8.h"

namespace vrex::gitignore {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

DecodedChar DecodeUtf8(std::string_view text, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length;
  char32_t code;
  // The smallest code that needs this many bytes: C0 80 decodes to 0, which is below 0x80, and is
  // refused.
  char32_t minimum;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, code = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, code = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, code = b0 & 0x07, minimum = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (text.size() - pos < length) return {kReplacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(b)) return {kReplacement, 1};
    // For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    return {kReplacement, 1};
  }
  return {code, length};
}

bool IsUnicodeWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace vrex::gitignore
