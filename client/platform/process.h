#pragma once
// Process facts the client needs from the operating system.
#include <cstdint>
#include <filesystem>

#include "client/base/result.h"

namespace vrex::platform {

int64_t CurrentProcessId();

// Whether a process with this id is running (Linux: exists and is not a zombie; Windows:
// OpenProcess + GetExitCodeProcess gives STILL_ACTIVE). An error when the state can't be read.
Result<bool> ProcessRunning(int64_t pid);

// True when the parent process is the Windows desktop shell ("explorer.exe"); never on Linux.
bool StartedFromDesktopShell();

// The running executable's path, links resolved, absolute, as it was when the program started
// (a self-update moves the running file aside but the path stays the one to replace).
Result<std::filesystem::path> ExecutablePath();

}  // namespace vrex::platform
