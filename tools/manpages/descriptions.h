#pragma once
// What the manual pages say about a command beyond its one-line description.
#include <string>
#include <string_view>

namespace vrex::manpages {

// Paragraphs (separated by blank lines) for the command `path` ("dataset push"); empty when the
// one-line description says it all.
std::string_view Description(std::string_view path);

// The NAME line of a command that has no short description ("testrun").
std::string_view Summary(std::string_view path);

}  // namespace vrex::manpages
