#pragma once
// The command line as the parser sees it, and the standard streams made ready for writing.
#include <string>
#include <vector>

namespace vrex::platform {

// The arguments after the program name. Linux: argv as received, in the terminal's encoding.
// Windows: taken from the wide command line (GetCommandLineW) and given as UTF-8, whatever the
// console's code page; argv (in the ANSI code page) is not used there.
std::vector<std::string> CommandLineArguments(int argc, const char* const* argv);

// True where CommandLineArguments are UTF-8 already, so text typed on a code page 949 console
// needs no decoding (Windows).
bool ArgumentsAreUnicode();

// Standard output and error pass bytes unchanged (no line-end translation); a console shows the
// logger's colour sequences. Called once at start-up.
void PrepareStandardStreams();

}  // namespace vrex::platform
