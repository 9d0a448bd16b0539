// Windows side of RunProcess: the child's output is read by one thread per pipe, its input
// written by another, while this one waits for the child's end or the timeout.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <stdexcept>
#include <thread>

#include "client/platform/windows_handle.h"
#include "tests/support/command_line_windows.h"
#include "tests/support/process.h"

namespace vrex::testing {
namespace {

using platform::WindowsHandle;

// This process's environment with the options' changes, as a block for CreateProcessW. Names
// are compared regardless of letter case, as Windows does.
std::wstring BuildEnvironment(const ProcessOptions& o) {
  // Upper-cased names serve only as map keys; the entries keep their own spelling. "Path" in
  // env_set therefore replaces an inherited "PATH" instead of standing beside it.
  auto key = [](std::wstring name) {
    for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
    return name;
  };
  // The name ends at the first "=" after the first character ("=C:=C:\dir" entries).
  auto name_of = [](const std::wstring& entry) { return entry.substr(0, entry.find(L'=', 1)); };
  std::map<std::wstring, std::wstring> env;
  wchar_t* block = ::GetEnvironmentStringsW();
  // The block is a run of NUL-terminated strings closed by an empty one, so each step skips a
  // string and its NUL.
  for (const wchar_t* e = block; *e != L'\0'; e += std::wcslen(e) + 1) {
    std::wstring entry(e);
    env[key(name_of(entry))] = entry;
  }
  ::FreeEnvironmentStringsW(block);
  for (const auto& name : o.env_unset) env.erase(key(WideFromUtf8(name)));
  for (const auto& kv : o.env_set) {
    std::wstring entry = WideFromUtf8(kv);
    // A bare "NAME" becomes "NAME=", as on the Linux side.
    if (entry.find(L'=') == std::wstring::npos) entry += L'=';
    env[key(name_of(entry))] = entry;
  }
  std::wstring out;
  for (const auto& [name, entry] : env) out += entry + L'\0';
  // The second NUL ends the block: A=1 and B=2 give "A=1", NUL, "B=2", NUL, NUL.
  out += L'\0';
  return out;
}

// Runs until ReadFile fails, which happens once every write handle of the pipe is closed and the
// buffered data has been read.
void ReadAll(HANDLE pipe, std::string& into) {
  char buf[65536];
  DWORD n = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) into.append(buf, n);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  if (options.interrupt_after.count() > 0 || !options.interrupt_on_output.empty() ||
      !options.interrupt_on_file.empty()) {
    throw std::logic_error("RunProcess: interrupting a child is not done on Windows");
  }
  // Makes all six handles inheritable at first; the parent's three ends lose that again below. A
  // child that inherited the write end of its own input would never see that input end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  WindowsHandle in_read, in_write, out_read, out_write, err_read, err_write;
  if (!::CreatePipe(in_read.out(), in_write.out(), &inherit, 0) ||
      !::CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
      !::CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) {
    throw std::runtime_error("pipe failed");
  }
  // Only the child's ends are inherited.
  for (HANDLE own : {in_write.get(), out_read.get(), err_read.get()}) {
    ::SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);
  }

  // A named, writable string, because CreateProcessW may change the buffer it is given.
  std::wstring command_line = CommandLine(argv);
  std::wstring environment = BuildEnvironment(options);
  std::wstring cwd = WideFromUtf8(options.cwd);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read.get();
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT, environment.data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &info)) {
    throw std::runtime_error("start " + argv.front() + ": error " +
                             std::to_string(::GetLastError()));
  }
  WindowsHandle process(info.hProcess);
  ::CloseHandle(info.hThread);
  // The parent's copies of the child's ends have to go before the threads are joined. With
  // out_write or err_write still open the readers would never finish, and with in_read open a
  // blocked write would not fail when the child ends.
  in_read.Close();
  out_write.Close();
  err_write.Close();

  ProcessResult result;
  // Each reader fills its own string, and nothing else touches the two strings until the joins, so
  // no lock is needed.
  std::thread out_reader(ReadAll, out_read.get(), std::ref(result.out));
  std::thread err_reader(ReadAll, err_read.get(), std::ref(result.err));
  std::thread writer([&] {
    DWORD n = 0;
    // `done` moves on by what WriteFile reports, in pieces of at most 1 MiB, which also keeps the
    // size within a DWORD. An input of 2.5 MiB takes at least three writes.
    for (size_t done = 0; done < options.stdin_data.size(); done += n) {
      const size_t left = options.stdin_data.size() - done;
      if (!::WriteFile(in_write.get(), options.stdin_data.data() + done,
                       static_cast<DWORD>((std::min<size_t>)(left, 1 << 20)), &n, nullptr)) {
        // The child may end or close its input without reading it all; that is not an error of the
        // run.
        break;
      }
    }
    // Closing here, after the last piece, is what shows the child the end of its input. An empty
    // stdin_data skips the loop and comes straight to this.
    in_write.Close();
  });
  // On timeout the child is ended with exit code 1, so `timed_out` is what tells this from a
  // program that returned 1 itself. The second wait makes sure it is gone before its exit code is
  // read.
  if (::WaitForSingleObject(process.get(), static_cast<DWORD>(options.timeout.count())) !=
      WAIT_OBJECT_0) {
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    result.timed_out = true;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  // Codes above the int range turn negative: 0xC0000005, an access violation, becomes -1073741819.
  result.status = static_cast<int>(code);
  // Once the child has ended nothing reads its input: a write still waiting fails.
  writer.join();
  // The outputs are complete only after these joins, since data can remain in the pipes after the
  // child has ended.
  out_reader.join();
  err_reader.join();
  return result;
}

bool IsHidden(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // The error value has all bits set, so without the first test a missing file would count as
  // hidden.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

}  // namespace vrex::testing
