#pragma once
// Help and usage texts of a command, in the parser's standard layout.
#include <string>

#include "client/cli/command.h"

namespace vrex::cli {

// The option listing: one line per option sorted by long name ("  -a, --all   help (default x)"),
// help texts aligned in one column, no trailing blanks, no final line feed.
std::string OptionListing(const OptionSet& options);

// "Usage:" with the use line and/or "<path> [command]", the available sub-commands, the options,
// the "Use ... --help" hint and the style's footer; ends with a line feed.
std::string UsageText(const Command& command);

// The long (or else short) description and an empty line, then the usage text when the command
// can run or has sub-commands.
std::string HelpText(const Command& command);

}  // namespace vrex::cli
