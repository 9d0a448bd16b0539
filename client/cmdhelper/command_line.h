#pragma once
// The process's own command line, recorded once at start-up: every request carries it so the
// service can tell exactly what the user typed.
#include <string>
#include <vector>

namespace vrex::cmdhelper {

// Records argv[1..argc-1] exactly as received (no encoding conversion). Called by the entry
// point before the command line is parsed.
void SetCommandLine(int argc, const char* const* argv);
// The same for arguments already taken from the OS (platform::CommandLineArguments).
void SetCommandLine(std::vector<std::string> arguments);

// The recorded arguments after the program name; empty when there were none or none were
// recorded.
const std::vector<std::string>& CommandLine();

}  // namespace vrex::cmdhelper
