#pragma once
// Collecting the ignore patterns of a source tree: the built-in text first, then the ignore file
// of the source directory, then the ignore files of the directories below it in walk order.
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/gitignore/pattern.h"

namespace vrex::gitignore {

// `source_dir` is the upload root as the user gave it, `ignore_file_name` the per-directory file
// (".vrexignore"), `default_text` the built-in lowest-priority patterns. Directories are walked
// in byte order of their names, each opened relative to the one holding it as the upload walks
// them, without following symbolic links; hidden directories below the source directory (a name
// longer than one character that starts with ".") and ".git" are not entered, so their ignore
// files are never read. The source directory's own file is always read, however its path is
// spelled ("../proj", ".proj"). An ignore file is opened relative to its directory, a link to it
// followed, and read only when what was opened is a regular file of at most 1 MiB; a directory
// of that name adds nothing.
//
// Errors: the source directory can't be examined (the system's error); it is not a plain
// directory ("invalid argument"); an ignore file exists but can't be opened, or a directory
// can't be listed (the system's error, no patterns); an ignore file is something else than a
// regular file or a directory ("open <path>: not a regular file") or larger than 1 MiB ("open
// <path>: larger than 1 MiB"). An ignore file that opens but can't be read adds nothing.
Result<std::vector<Pattern>> ReadPatterns(const std::string& source_dir,
                                          std::string_view ignore_file_name,
                                          std::string_view default_text);

}  // namespace vrex::gitignore
