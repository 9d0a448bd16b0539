#pragma once
// Shell completion scripts for a command tree: command words level by level (and after
// "help"), each command's options after a dash, an option's choices or the files of its pattern
// where its value goes, and the shell's file names where anything else goes.
#include <string>

#include "client/cli/command.h"

namespace vrex::cli {

// A bash script: `source` it (bash 4 or later; uses bash-completion's word splitting when that is
// loaded). Completes the program named like the root.
std::string BashCompletionScript(Command& root);

// A zsh script: `source` it after compinit, or save it as _<root> in a directory of $fpath.
std::string ZshCompletionScript(Command& root);

// A fish script: save it as <root>.fish in a vendor_completions.d or completions directory, or
// `source` it.
std::string FishCompletionScript(Command& root);

// A PowerShell script (Windows PowerShell 5.1 and PowerShell 7): dot-source it, e.g. from
// $PROFILE. Registers with Register-ArgumentCompleter for <root> and <root>.exe.
std::string PowerShellCompletionScript(Command& root);

}  // namespace vrex::cli
