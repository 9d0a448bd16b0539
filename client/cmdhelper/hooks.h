#pragma once
// The user's hook files beside the entry or configuration file: ".vrex-pre-run" runs before the
// upload, ".vrex-post-run" after the service's output ended.
#include <string_view>

#include "client/base/result.h"

namespace vrex::cmdhelper {

inline constexpr std::string_view kPreRunHook = ".vrex-pre-run";
inline constexpr std::string_view kPostRunHook = ".vrex-post-run";

// Runs the hook `hookName` (plus the system's hook ending, ".sh" here) found in the directory of
// `filePath`, in that directory, and prints its combined output followed by a line feed. The
// hook is opened once and what was opened is checked and run, whatever takes its name meanwhile.
// No such file: nothing happens. A hook that is not a regular file, can't be started or ends with
// a non-zero status fails with the line to show ("exit status N"); its output is then not shown.
Status executeHookfile(std::string_view filePath, std::string_view hookName);

}  // namespace vrex::cmdhelper
