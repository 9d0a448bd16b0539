#pragma once
// The tests an entry file or a configuration file passes before a run uploads its directory.
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/gitignore/matcher.h"

namespace vrex::cmdhelper {

// The refusal of the first failing test ("<cleaned path>: <reason>"), or nothing. The path is
// cleaned lexically first; file information is read without following a symbolic link; with a
// matcher, a file whose base name alone the matcher ignores is refused.
// Entry: ".py" ending, exists, regular file, not ignored, not "setup.py".
std::optional<std::string> EntryFileProblem(std::string_view path,
                                            const gitignore::Matcher* matcher);
// Configuration: ".json" or ".yaml" ending, exists, regular file, not ignored.
std::optional<std::string> ConfigFileProblem(std::string_view path,
                                             const gitignore::Matcher* matcher);

// The same tests; a refusal is the error.
Status entryFileCheck(std::string_view path, const gitignore::Matcher* matcher);
Status configFileCheck(std::string_view path, const gitignore::Matcher* matcher);

}  // namespace vrex::cmdhelper
