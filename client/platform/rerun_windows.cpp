// Windows side of running the command line again; built only on Windows. The command line is
// handed over exactly as this process received it, so no argument is re-quoted.
#include <windows.h>

#include <string>
#include <vector>

#include "client/platform/rerun.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {
namespace {

Error LastError(const std::string& what) {
  DWORD err = ::GetLastError();
  return SystemFail(what + ": error " + std::to_string(err), static_cast<int>(err));
}

// Process and thread handles closed on every path out.
struct ChildHandles {
  PROCESS_INFORMATION pi{};
  ~ChildHandles() {
    if (pi.hThread != nullptr) ::CloseHandle(pi.hThread);
    if (pi.hProcess != nullptr) ::CloseHandle(pi.hProcess);
  }
};

}  // namespace

Result<int> RunCommandLineAgain(const std::string& env_name, const std::string& env_value) {
  // The child inherits this process's environment block.
  if (!::SetEnvironmentVariableW(Wide(env_name).c_str(), Wide(env_value).c_str())) {
    return LastError("environment");
  }
  std::wstring command_line = ::GetCommandLineW();
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  ChildHandles child;
  if (!::CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                        &child.pi)) {
    return LastError("CreateProcess");
  }
  if (::WaitForSingleObject(child.pi.hProcess, INFINITE) != WAIT_OBJECT_0) {
    return LastError("wait");
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(child.pi.hProcess, &code)) return LastError("wait");
  return static_cast<int>(code);
}

}  // namespace vrex::platform
