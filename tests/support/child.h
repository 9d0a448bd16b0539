#pragma once
// A program started beside the test, for tests that need the id of another process: one that is
// running, or one that has ended. The id stays reserved for the program until this object is
// destroyed, also after the program has ended (Linux: it is not reaped before; Windows: a handle
// to it stays open), so no other process can be given that id meanwhile.
#include <cstdint>
#include <string>
#include <vector>

namespace vrex::testing {

class ChildProcess {
 public:
  enum class Access {
    kOpen,
    // Windows only: the process refuses every process-information query (OpenProcess gives
    // "access denied"), as a process of another user or a protected one does.
    kQueryDenied,
  };

  // Starts `argv` (the program's path first) with nothing on its standard input and output.
  // Throws std::runtime_error when it can't be started.
  explicit ChildProcess(const std::vector<std::string>& argv, Access access = Access::kOpen);
  ~ChildProcess();  // kills it when it still runs, then gives its id free
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int64_t pid() const { return pid_; }

  // Waits until the program has ended and gives its exit status. The id stays reserved.
  int Wait();

 private:
  int64_t pid_ = 0;
  void* handle_ = nullptr;  // Windows: the process handle
  bool ended_ = false;
  int status_ = -1;
};

}  // namespace vrex::testing
