#include "client/util/text.h"

#include "client/base/utf8.h"

namespace vrex::util {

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

bool ContainsSpace(std::string_view text) {
  while (!text.empty()) {
    const utf8::Decoded c = utf8::ReadOrReplace(text, 0);
    if (IsWhiteSpace(c.code_point)) return true;
    text.remove_prefix(c.length);
  }
  return false;
}

std::string Pluralization(int64_t count, std::string_view singular, std::string_view plural) {
  return std::string(count > 1 ? plural : singular);
}

}  // namespace vrex::util
