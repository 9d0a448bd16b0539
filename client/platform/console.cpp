// The line editor's portable half: the prompt, and the plain line read where standard input is
// no terminal. The terminal's own editing is the system side's (console_internal.h).
#include "client/platform/console.h"

#include "client/platform/console_internal.h"

namespace vrex::platform {
namespace {

using console_system::ReadByte;
using console_system::ReadTerminalLine;
using console_system::WriteOut;

Result<std::string> ReadPlainLine() {
  std::string line;
  char c;
  bool any = false;
  while (ReadByte(c)) {
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line.push_back(c);
  }
  if (!any) return Fail(kReadEndOfInput);
  return line;
}

}  // namespace

Result<std::string> LineEditor::ReadLine() {
  WriteOut(prompt_);
  return StdinIsTerminal() ? ReadTerminalLine(std::nullopt) : ReadPlainLine();
}

Result<std::string> LineEditor::ReadMasked(char mask) {
  WriteOut(prompt_);
  if (!StdinIsTerminal()) {
    auto line = ReadPlainLine();
    if (!line.ok()) WriteOut("\n");
    return line;
  }
  return ReadTerminalLine(mask);
}

}  // namespace vrex::platform
