#pragma once
// Which command names a mistyped word may have meant.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrex::cli {

// The number of single-character insertions, deletions, substitutions and swaps of two
// neighbouring characters that turn `a` into `b` (bytes compared as they are).
size_t EditDistance(std::string_view a, std::string_view b);

// Up to `limit` of `names` that `typed` may have meant: those that start with it, then those
// within an edit distance of 2 that is less than its length (nearest first), ties in the order
// of `names`. Never `typed` itself; an empty word gives none.
std::vector<std::string> Suggestions(std::string_view typed, const std::vector<std::string>& names,
                                     size_t limit = 3);

}  // namespace vrex::cli
