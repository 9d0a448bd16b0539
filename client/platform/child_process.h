#pragma once
// Running a hook file of the user's, or a program to see that it starts, as a child process.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

namespace vrex::platform {

// The ending of the hook files on this system: ".sh" (run by /bin/sh), ".bat" on Windows (run by
// the command interpreter).
#ifdef _WIN32
inline constexpr std::string_view kHookFileSuffix = ".bat";
#else
inline constexpr std::string_view kHookFileSuffix = ".sh";
#endif

// Runs the hook file `file_name` found in `directory`, with `directory` as the child's working
// directory (this process's own stays as it is), no arguments and no input, and waits for it.
// Gives its standard output and standard error together, in the order written. Errors: the
// child could not be started (the system's text), or it ended with a non-zero status ("exit
// status N") or by a signal ("signal: N").
Result<std::string> RunHookFile(const std::filesystem::path& directory, std::string_view file_name);

// Runs `program` (a path, not looked up) with `arguments` (on Windows: words without blanks or
// quotes, passed as they stand), no input and its output thrown away, and waits at most `bound` for
// it to end. Errors: it could not be started ("fork/exec <program>: " and the system's text;
// Windows: "exec <program>: "), it ended with a non-zero status ("exit status N") or by a signal
// ("signal: N"), or it was still running when `bound` passed ("still running after N s"; it is
// killed then).
Status RunQuietly(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  std::chrono::seconds bound);

}  // namespace vrex::platform
