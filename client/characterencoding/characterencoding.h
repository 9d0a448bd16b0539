#pragma once
// Conversions between UTF-8, which the service speaks, and code page 949 (EUC-KR with the full
// Hangul repertoire), which a Korean Windows console reads and writes.
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::characterencoding {

struct PartialConversion {
  std::string converted;  // code page 949 bytes
  std::string rest;       // unconverted tail of the input: an incomplete UTF-8 character, or empty
};

// Converts UTF-8 text that may end in the middle of a character; the caller puts `rest` in front
// of the next piece. Fails with "invalid character encoding(UTF-8 to CP949): [<bytes>]" when the
// text holds a character code page 949 lacks or bytes that are not UTF-8 before that incomplete
// tail.
Result<PartialConversion> UTF8ToCP949(std::string_view utf8);

// Decodes code page 949 text; invalid bytes become U+FFFD, so this never fails.
std::string CP949ToUTF8(std::string_view cp949);

}  // namespace vrex::characterencoding
