/*
 * Starts a program from one quoted command line and keeps its process handle, which Wait and the
 * destructor use and which holds the id. For kQueryDenied the process gets a security descriptor
 * of its own. The thread handle is not needed and is closed at once.
 */
#include <windows.h>

#include <stdexcept>

#include "tests/support/child.h"
#include "tests/support/command_line_windows.h"

namespace vrex::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Access access) {
  // An empty access list on the process object: only its creator's handle may query it.
  SECURITY_DESCRIPTOR denied{};
  // Has to be an empty list and not a null one, which would grant everyone access.
  ACL empty{};
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &denied, FALSE};
  if (access == Access::kQueryDenied &&
      (!::InitializeSecurityDescriptor(&denied, SECURITY_DESCRIPTOR_REVISION) ||
       !::InitializeAcl(&empty, sizeof empty, ACL_REVISION) ||
       !::SetSecurityDescriptorDacl(&denied, TRUE, &empty, FALSE))) {
    throw std::runtime_error("security descriptor: error " + std::to_string(::GetLastError()));
  }
  // Needs to be a writable string, since CreateProcessW may modify the buffer it is given.
  std::wstring command_line = CommandLine(argv);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command_line.data(),
                        access == Access::kQueryDenied ? &attributes : nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process)) {
    throw std::runtime_error("start " + argv.front() + ": error " +
                             std::to_string(::GetLastError()));
  }
  ::CloseHandle(process.hThread);
  handle_ = process.hProcess;
  pid_ = process.dwProcessId;
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    ::TerminateProcess(handle_, 1);
    ::WaitForSingleObject(handle_, INFINITE);
  }
  ::CloseHandle(handle_);
}

int ChildProcess::Wait() {
  if (ended_) return status_;
  ::WaitForSingleObject(handle_, INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(handle_, &code);
  ended_ = true;
  // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
  status_ = static_cast<int>(code);
  return status_;
}

}  // namespace vrex::testing
