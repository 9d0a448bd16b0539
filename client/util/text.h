#pragma once
// Small text helpers shared by the commands.
#include <cstdint>
#include <string>
#include <string_view>

namespace vrex::util {

// The Unicode White_Space property.
bool IsWhiteSpace(char32_t c);

// True when `text`, read as UTF-8, holds at least one character with the Unicode White_Space
// property (tab, line feed, vertical tab, form feed, carriage return, space, U+0085, U+00A0 and
// the space separators). Bytes that are not valid UTF-8 are never white space.
bool ContainsSpace(std::string_view text);

// `plural` when `count` is greater than 1, otherwise `singular` (0 takes the singular).
std::string Pluralization(int64_t count, std::string_view singular, std::string_view plural);

}  // namespace vrex::util
