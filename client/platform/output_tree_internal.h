#pragma once
// What the portable half of output_tree.h (output_tree.cpp) and its system sides
// (output_tree_linux.cpp, output_tree_windows.cpp) share. Not for users of output_tree.h.
#include <string>
#include <string_view>

#include "client/platform/output_tree.h"

namespace vrex::platform::output_tree_system {

// What a plain name never holds: the system's separators (and, on Windows, a stream's colon)
// and the character that ends a name for the system calls.
#ifdef _WIN32
inline constexpr std::string_view kNotInAPlainName{"/\\:\0", 4};
#else
inline constexpr std::string_view kNotInAPlainName{"/\0", 2};
#endif

// A name that opens an entry of the directory itself, not one above or below it: not empty,
// ".", "..", and without any of kNotInAPlainName.
bool PlainName(const std::string& name);

}  // namespace vrex::platform::output_tree_system
