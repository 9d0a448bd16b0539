#pragma once
// A program run on a pseudo-terminal, as a user at a console runs it: what it writes there is
// read back as the terminal shows it, and keys are typed at it. Linux only (forkpty).
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace vrex::testing {

struct TerminalOptions {
  // How long a wait for output, or for the program's end, may take.
  std::chrono::seconds time_limit{20};
  // Type keys only once the program reads the terminal key by key (line editing off): keys typed
  // earlier would be flushed by its switch into that mode.
  bool type_when_reading_keys = false;
};

class TerminalSession {
 public:
  // Starts `argv` (the program's path first) with exactly the environment `env`.
  TerminalSession(std::vector<std::string> argv, std::vector<std::string> env,
                  TerminalOptions options = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Reads output until `text` appears after what earlier waits found; false when the output
  // ends first or the time limit passes.
  bool WaitFor(const std::string& text);

  // Types `keys` at the terminal.
  void Type(const std::string& keys);

  // Reads everything up to the program's end; gives its exit status (128 + the signal's number
  // when a signal ended it).
  int Finish();

  const std::string& output() const { return output_; }

 private:
  enum class Read { kData, kNothingYet, kEnd };
  // kEnd at the end of the output: every terminal handle of the program is closed.
  Read ReadSome();

  TerminalOptions options_;
  int master_ = -1;
  int terminal_ = -1;  // the program's side, to see its settings (type_when_reading_keys)
  pid_t pid_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

}  // namespace vrex::testing
