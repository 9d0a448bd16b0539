#pragma once
// Service output and the client's own lines on the console: raw bytes to standard output, each
// piece with one write so that a message is never split or gathered on its way, and whole lines
// to standard error.
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform {

// Writes `bytes` unchanged (no line-end translation) to standard output with one write to the
// OS; more only when the OS takes part of it. Text still buffered in the C and C++ streams goes
// out first, so the order of everything printed stays.
Status WriteStandardOutput(std::string_view bytes);

// The same, and standard output then stays with the calling thread until the process ends:
// writes of other threads wait for good. For the last words of a thread that ends the process,
// so that nothing printed elsewhere follows them.
Status WriteStandardOutputAndKeep(std::string_view bytes);

// The code page of the bytes given to the writes above: 65001 (UTF-8, the default) or 949.
// Only a Windows console looks at it, to show the characters whatever its own code page is;
// output to a file or a pipe always gets the bytes unchanged.
void SetStandardOutputCodePage(unsigned code_page);

// Writes one whole line of the client's own text (UTF-8) to standard error. A Windows console
// gets its characters, whatever its code page and whatever code page the service output is
// printed in; a file or a pipe gets the bytes unchanged.
Status WriteStandardError(std::string_view utf8_line);

// Makes what the program writes to std::cerr (the parser's and the runners' error texts, UTF-8)
// go through WriteStandardError at each flush. Called once at start; nothing to do where the
// console takes UTF-8 bytes as they are.
void RouteErrorStream();

}  // namespace vrex::platform
