#pragma once
// The check of the built-in tables once start-up has registered every command: a defect found
// here is the program's own, and ends it with exit status 2 before the command line is read.
#include "client/base/result.h"
#include "client/cli/command.h"

namespace vrex::cmd {

// The InternalFail of the first defect, Ok for none: the command catalog's (when registration
// used it; it is built only for the commands that need it), then the command tree's below and
// including `root` (cli::CheckCommandTree).
Status CheckBuiltInTables(const cli::Command& root);

}  // namespace vrex::cmd
