#pragma once
// What the portable line editor (console.cpp) asks of the system side (console_linux.cpp,
// console_windows.cpp). Not for users of console.h.
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform::console_system {

// Prompts and echo to standard output (characters on a Windows console, UTF-8 bytes elsewhere).
void WriteOut(std::string_view text);

// One byte of standard input; false at the end of input or on a read error.
bool ReadByte(char& c);

// A line typed at the terminal, key by key with echo (or `mask`) of the editor's own, Ctrl-C
// and end of input reported as kReadInterrupted and kReadEndOfInput.
Result<std::string> ReadTerminalLine(const std::optional<char>& mask);

}  // namespace vrex::platform::console_system
