#pragma once
// The check of the finished command tree, run once at start-up after every command and option
// has been registered: registration itself records and refuses nothing.
#include "client/base/result.h"
#include "client/cli/command.h"

namespace vrex::cli {

// The InternalFail of the first defect of the built-in tree below and including `root`, command
// by command from the root down, Ok for none: a malformed option name ("invalid option name
// \"--x\""), a malformed one-letter name ("invalid one-letter name \"ab\" of --x"), an option
// registered twice in one command ("option --x registered twice"), a letter already in use
// ("one-letter name -x of --y already in use"), or a command registered twice ("command \"x\"
// registered twice under \"vrex\"").
Status CheckCommandTree(const Command& root);

}  // namespace vrex::cli
