#pragma once
// vrex.exe under wine on a pseudo-terminal, as a user at a console runs it: wine makes the
// terminal the program's console, so the program reads its prompts through the console API
// (ReadConsoleW) and writes to it as to a console. What the terminal shows is UTF-8 whatever the
// console's code page.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/wine/windows_client.h"

namespace vrex::testing {

// The text that a console shows, without the control sequences that wine's console writes
// around it (cursor moves and visibility).
std::string ShownText(const std::string& output);

class ConsoleSession {
 public:
  // Starts vrex.exe with `args`. A `code_page` other than 0 is set on the console first (chcp in
  // the command interpreter that then starts vrex.exe), as a user of that code page has it.
  ConsoleSession(const WindowsClient& client, const std::vector<std::string>& args,
                 unsigned code_page = 0);
  ~ConsoleSession();
  ConsoleSession(const ConsoleSession&) = delete;
  ConsoleSession& operator=(const ConsoleSession&) = delete;

  // Reads output until `text` appears after what earlier waits found; false when the output
  // ends first or after 60 s (a cold wine start is slow).
  bool WaitFor(const std::string& text);

  // Types `keys` at the prompt: the console keeps them until the client reads, and treats them
  // in the input mode the client reads with.
  void Type(const std::string& keys);

  // Reads everything up to the client's end; gives its exit status.
  int Finish();

  const std::string& output() const { return output_; }

 private:
  // False at the end of the output.
  bool ReadSome();

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

}  // namespace vrex::testing
