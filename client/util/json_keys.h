#pragma once
// Matching JSON member names to field names the way the stored files have always been read:
// regardless of letter case.
#include <string_view>

namespace vrex::util {

// ASCII case-insensitive equality.
bool KeyEquals(std::string_view key, std::string_view field);

}  // namespace vrex::util
