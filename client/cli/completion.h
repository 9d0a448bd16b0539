#pragma once
// Shell completion scripts for a command tree: command words level by level, each command's
// options after a dash, nothing (the shell's file names) where a value or an argument goes.
#include <string>

#include "client/cli/command.h"

namespace vrex::cli {

// A bash script: `source` it (bash 4 or later; uses bash-completion's word splitting when that is
// loaded). Completes the program named like the root.
std::string BashCompletionScript(Command& root);

// A zsh script: `source` it after compinit, or save it as _<root> in a directory of $fpath.
std::string ZshCompletionScript(Command& root);

}  // namespace vrex::cli
