// Windows side of the process facts; built only on Windows.
#include <windows.h>
// After windows.h, which it builds on.
#include <tlhelp32.h>

#include <cstdint>
#include <limits>
#include <string>

#include "client/platform/process.h"
#include "client/platform/process_internal.h"
#include "client/platform/windows_time.h"

namespace vrex::platform {

int64_t CurrentProcessId() {
  return static_cast<int64_t>(::GetCurrentProcessId());
}

Result<bool> ProcessRunning(int64_t pid) {
  // Ids outside a DWORD would wrap to some other process.
  if (pid <= 0 || pid > (std::numeric_limits<DWORD>::max)()) return false;
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) {
    DWORD err = ::GetLastError();
    if (err == ERROR_INVALID_PARAMETER) return false;  // no such process
    // A process of another user or a protected one: it exists, and may hold the lock.
    if (err == ERROR_ACCESS_DENIED) return true;
    return Fail("OpenProcess failed: " + std::to_string(err));
  }
  DWORD code = 0;
  BOOL ok = ::GetExitCodeProcess(h, &code);
  ::CloseHandle(h);
  if (!ok) return Fail("GetExitCodeProcess failed: " + std::to_string(::GetLastError()));
  return code == STILL_ACTIVE;
}

std::tm LocalTime(std::time_t when) {
  std::tm tm{};
  ::localtime_s(&tm, &when);
  return tm;
}

Result<std::optional<std::chrono::system_clock::time_point>> ProcessStartTime(int64_t pid) {
  using Start = std::optional<std::chrono::system_clock::time_point>;
  if (pid <= 0 || pid > (std::numeric_limits<DWORD>::max)()) return Start();
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (h == nullptr) return Start();  // gone, or it does not let itself be asked
  FILETIME created{}, exited{}, kernel{}, user{};
  BOOL ok = ::GetProcessTimes(h, &created, &exited, &kernel, &user);
  ::CloseHandle(h);
  if (!ok) return Start();
  return Start(SystemTime(created));
}

bool StartedFromDesktopShell() {
  DWORD self = ::GetCurrentProcessId();
  DWORD parent = 0;
  HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = ::Process32FirstW(snap, &entry); ok; ok = ::Process32NextW(snap, &entry)) {
    if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
  }
  bool explorer = false;
  entry.dwSize = sizeof entry;
  for (BOOL ok = ::Process32FirstW(snap, &entry); ok && parent != 0;
       ok = ::Process32NextW(snap, &entry)) {
    if (entry.th32ProcessID == parent) explorer = std::wstring(entry.szExeFile) == L"explorer.exe";
  }
  ::CloseHandle(snap);
  return explorer;
}

Result<std::filesystem::path> process_system::RunningExecutable() {
  std::wstring buf(32768, L'\0');
  DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0) return Fail("executable path: error " + std::to_string(::GetLastError()));
  buf.resize(n);
  return std::filesystem::path(buf);
}

void process_system::EndProcess(int status) {
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
  ::ExitProcess(static_cast<UINT>(status));  // not reached
}

void KeepFreedHeapMemory() {
  // The process heap offers no such setting.
}

}  // namespace vrex::platform
