#include <windows.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/platform/child_process.h"
#include "client/platform/system_error.h"
#include "client/platform/windows_handle.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {
namespace {

Error LastError(std::string_view what) {
  const int code = static_cast<int>(::GetLastError());
  return SystemFail(std::string(what) + ": " + SystemMessage(code), code);
}

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

Result<std::optional<HookFile>> HookFile::Open(const std::filesystem::path& directory,
                                               std::string_view file_name,
                                               const std::string& path) {
  // "No such file" for a hook that isn't there, the system's text otherwise.
  auto failed = [&path](DWORD error) -> Result<std::optional<HookFile>> {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::optional<HookFile>();
    }
    return PathErrorInSystemWords("open", path, static_cast<int>(error));
  };
  // The directory is held without delete sharing, so that it can't be renamed or replaced until
  // the hook has ended.
  HANDLE dir = ::CreateFileW(directory.wstring().c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return failed(::GetLastError());
  HookFile hook(reinterpret_cast<intptr_t>(dir), -1, directory, std::string(file_name));
  // The hook is shared for reading only: while it is held nobody writes it, renames it or puts
  // another file in its place, and the command interpreter reads what was checked. Backup
  // semantics open a directory of that name too, to be seen as one.
  const std::wstring hook_path = directory.wstring() + L"\\" + Wide(file_name);
  HANDLE file = ::CreateFileW(hook_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return failed(::GetLastError());
  hook.file_ = reinterpret_cast<intptr_t>(file);
  return std::optional<HookFile>(std::move(hook));
}

HookFile::~HookFile() {
  if (file_ != -1) ::CloseHandle(AsHandle(file_));
  if (directory_ != -1) ::CloseHandle(AsHandle(directory_));
}

Result<bool> HookFile::IsRegularFile() const {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(AsHandle(file_), &info)) return LastError("fstat");
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         ::GetFileType(AsHandle(file_)) == FILE_TYPE_DISK;
}

Result<std::string> HookFile::Run() const {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  WindowsHandle read_end;
  WindowsHandle write_end;
  if (!::CreatePipe(read_end.out(), write_end.out(), &inherit, 0)) return LastError("pipe");
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);
  WindowsHandle null_input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherit, OPEN_EXISTING, 0, nullptr));
  if (null_input.get() == INVALID_HANDLE_VALUE) return LastError("open NUL");

  // The command interpreter from the system directory, never one found in the working
  // directory. The hook's name is fixed and relative to the working directory, so no character
  // of the user's path reaches the command line; it is quoted all the same.
  wchar_t system_dir[MAX_PATH];
  UINT n = ::GetSystemDirectoryW(system_dir, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return LastError("system directory");
  std::wstring interpreter = std::wstring(system_dir, n) + L"\\cmd.exe";
  std::wstring command_line = L"cmd.exe /d /s /c \"\".\\" + Wide(file_name_) + L"\"\"";
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_input.get();
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(interpreter.c_str(), writable.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, directory_path_.wstring().c_str(), &startup,
                        &process)) {
    return LastError("exec: " + file_name_);
  }
  WindowsHandle process_handle(process.hProcess);
  WindowsHandle thread_handle(process.hThread);
  write_end.Close();

  std::string output;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(read_end.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    output.append(buffer, got);
  }
  ::WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_handle.get(), &code)) return LastError("exit code");
  if (code != 0) return Error("exit status " + std::to_string(code));
  return output;
}

Status RunQuietly(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  std::chrono::seconds bound) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  WindowsHandle null_device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                          OPEN_EXISTING, 0, nullptr));
  if (null_device.get() == INVALID_HANDLE_VALUE) return LastError("open NUL");

  // The program is named on its own, so it is never looked up; the command line only repeats it
  // as the child's argument 0.
  std::wstring command_line = L"\"" + program.wstring() + L"\"";
  for (const std::string& a : arguments) command_line += L" " + Wide(a);
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = null_device.get();
  // Output goes to NUL, so there is no pipe to drain and the child can't block on a full one
  // during the wait.
  startup.hStdOutput = null_device.get();
  startup.hStdError = null_device.get();
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.wstring().c_str(), writable.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    return LastError("exec " + program.string());
  }
  WindowsHandle process_handle(process.hProcess);
  WindowsHandle thread_handle(process.hThread);

  // The wait takes milliseconds: a bound of 1 s becomes 1000.
  const DWORD waited =
      ::WaitForSingleObject(process_handle.get(), static_cast<DWORD>(bound.count() * 1000));
  // TerminateProcess only begins the ending, so the second wait holds the return until the child
  // is really gone.
  if (waited == WAIT_TIMEOUT) {
    ::TerminateProcess(process_handle.get(), 1);
    ::WaitForSingleObject(process_handle.get(), INFINITE);
    return Error("still running after " + std::to_string(bound.count()) + " s");
  }
  if (waited != WAIT_OBJECT_0) return LastError("wait");
  DWORD code = 0;
  if (!::GetExitCodeProcess(process_handle.get(), &code)) return LastError("exit code");
  if (code != 0) return Error("exit status " + std::to_string(code));
  return Ok();
}

}  // namespace vrex::platform
