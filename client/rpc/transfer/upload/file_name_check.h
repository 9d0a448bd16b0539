#pragma once
// Which relative paths an upload accepts: names the service can store on every system.
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

namespace vrex::rpc::transfer {

// Why a path is refused: the info lines to log, then the fatal line. Empty `fatal`: accepted.
struct PathRefusal {
  std::vector<std::string> info;
  std::string fatal;
};

// The checks of isValidPathAndFilename, without logging. `separator` is the system's and splits
// the path: with "\\" (Windows) a name Windows keeps for a device or trims (util::
// IsReservedWindowsName) is refused too; with "/" a backslash is a character, and refused.
PathRefusal CheckPathAndFilename(std::string_view relPath, char separator);

// True when every character of `text` (at least one) is an ASCII letter or digit, or one of
// \ . [ ] { } ( ) ' _ / space + -.
bool MatchesFileNamePattern(std::string_view text);

// Whether isValidPathAndFilename accepts `relPath`, without logging.
bool PathAndFilenameAccepted(std::string_view relPath);

// Accepts `relPath` (system separators) or refuses it: no empty element, no directory whose name
// starts with ".", only the characters of MatchesFileNamePattern (no backslash where "/"
// separates), and on Windows no name reserved there. A refusal logs the path followed by
// ": invalid filename character" and the reason at info level, and returns the error whose
// message is the fatal line to end with ("empty name is not allowed", or "you can use a
// .vrexignore file to ignore files and directories").
Status isValidPathAndFilename(std::string_view relPath);

}  // namespace vrex::rpc::transfer
