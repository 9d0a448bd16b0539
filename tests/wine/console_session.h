#pragma once
// vrex.exe under wine on a pseudo-terminal, as a user at a console runs it: wine makes the
// terminal the program's console, so the program reads its prompts through the console API
// (ReadConsoleW) and writes to it as to a console. What the terminal shows is UTF-8 whatever the
// console's code page. The console keeps typed keys until the client reads, and treats them in
// the input mode the client reads with; a cold wine start is slow (60 s for each wait).
#include <string>
#include <vector>

#include "tests/support/terminal_session.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {

// The text that a console shows, without the control sequences that wine's console writes
// around it (cursor moves and visibility).
std::string ShownText(const std::string& output);

class ConsoleSession : public TerminalSession {
 public:
  // Starts vrex.exe with `args`. A `code_page` other than 0 is set on the console first (chcp in
  // the command interpreter that then starts vrex.exe), as a user of that code page has it.
  ConsoleSession(const WindowsClient& client, const std::vector<std::string>& args,
                 unsigned code_page = 0);
};

}  // namespace vrex::testing
