#pragma once
// Lexical path cleaning: the shortest path naming the same file by text alone.
#include <string>
#include <string_view>
#include <utility>

namespace vrex::util {

// Removes repeated separators, "." elements and trailing separators, and resolves ".." against
// the element before it where there is one ("a/../b" is "b"; "/.." is "/"; "../a" stays). The
// empty path is ".". `separator` is the system's ('/' here; on Windows slashes are first turned
// into backslashes and a drive or share prefix is kept as it is).
std::string CleanPath(std::string_view path, char separator);

// CleanPath with the system's separator.
std::string CleanPath(std::string_view path);

// A cleaned path as the directory holding its last element and that element's name, which is
// how a tree's root is looked up without following a link at its end: "a/b" is ("a", "b"), "b"
// is (".", "b"), "/b" is ("/", "b"), and a root ("/", or a drive's root on Windows) is (itself,
// "."). "C:\x" is in "C:\", not in the drive's current directory ("C:").
std::pair<std::string, std::string> SplitParent(std::string_view cleaned, char separator);

// SplitParent with the system's separator.
std::pair<std::string, std::string> SplitParent(std::string_view cleaned);

}  // namespace vrex::util
