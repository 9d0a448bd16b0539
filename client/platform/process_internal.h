#pragma once
// What the portable half of process.h (process.cpp) asks of its system sides (process_linux.cpp,
// process_windows.cpp). Not for users of process.h.
#include <filesystem>

#include "client/base/result.h"

namespace vrex::platform::process_system {

// The name the system gives the running executable, links not yet resolved.
Result<std::filesystem::path> RunningExecutable();

// Ends the process with `status` at once, running no clean-up.
[[noreturn]] void EndProcess(int status);

}  // namespace vrex::platform::process_system
