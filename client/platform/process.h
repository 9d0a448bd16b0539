#pragma once
// Process facts the client needs from the operating system.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>

#include "client/base/result.h"

namespace vrex::platform {

int64_t CurrentProcessId();

// Whether a process with this id is running (Linux: exists and is not a zombie; Windows:
// OpenProcess + GetExitCodeProcess gives STILL_ACTIVE). An error when the state can't be read.
Result<bool> ProcessRunning(int64_t pid);

// `when` as a date and time of the local time zone, safe from any thread (localtime_r;
// Windows: localtime_s).
std::tm LocalTime(std::time_t when);

// When the running process `pid` started, by the system clock (Linux: its start in
// /proc/<pid>/stat; Windows: GetProcessTimes); nothing when no such process runs or the system
// does not say. An error when the system's answer can't be read.
Result<std::optional<std::chrono::system_clock::time_point>> ProcessStartTime(int64_t pid);

// True when the parent process is the Windows desktop shell ("explorer.exe"); never on Linux.
bool StartedFromDesktopShell();

// Ends the process at once with `status`, from any thread, running no clean-up but the removal
// of the files kept by RemovedAtExit (exit_cleanup.h); what is meant to reach the streams must be
// flushed first. A signal that ends the process (interrupt.h) runs the same removal. On Windows
// the process is terminated rather than exited: an exit from a second thread while the main one
// waits races with the system's shut-down of that thread and can end the process with another
// status (seen under wine).
[[noreturn]] void ExitNow(int status);

// Lets the heap keep large blocks that were freed for the next ones. A transfer allocates and
// frees buffers of about a MiB for each message; handed back to the system every time, each
// page of them costs a fault when it is taken again. Call before any thread starts.
void KeepFreedHeapMemory();

// The running executable's path, links resolved, absolute, as it was when the program started
// (a self-update moves the running file aside but the path stays the one to replace).
Result<std::filesystem::path> ExecutablePath();

}  // namespace vrex::platform
