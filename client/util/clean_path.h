#pragma once
// Lexical path cleaning: the shortest path naming the same file by text alone.
#include <string>
#include <string_view>

namespace vrex::util {

// Removes repeated separators, "." elements and trailing separators, and resolves ".." against
// the element before it where there is one ("a/../b" is "b"; "/.." is "/"; "../a" stays). The
// empty path is ".". `separator` is the system's ('/' here; on Windows slashes are first turned
// into backslashes and a drive or share prefix is kept as it is).
std::string CleanPath(std::string_view path, char separator);

// CleanPath with the system's separator.
std::string CleanPath(std::string_view path);

}  // namespace vrex::util
