#include "client/util/text.h"

namespace vrex::util {
namespace {

constexpr char32_t kInvalid = 0xFFFD;

// Decodes one character at the start of `s` (not empty); an invalid sequence (bad lead byte,
// missing continuation, overlong form, surrogate, beyond U+10FFFF) gives kInvalid for one byte.
char32_t DecodeOne(std::string_view s, size_t& length) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(0);
  length = 1;
  if (b0 < 0x80) return b0;
  size_t n;
  char32_t cp;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return kInvalid;
  }
  if (s.size() < n) return kInvalid;
  for (size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (byte(i) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  length = n;
  return cp;
}

bool IsWhiteSpace(char32_t c) {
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

}  // namespace

bool ContainsSpace(std::string_view text) {
  while (!text.empty()) {
    size_t length = 1;
    if (IsWhiteSpace(DecodeOne(text, length))) return true;
    text.remove_prefix(length);
  }
  return false;
}

std::string Pluralization(int64_t count, std::string_view singular, std::string_view plural) {
  return std::string(count > 1 ? plural : singular);
}

}  // namespace vrex::util
