#pragma once
// Writing the shell completion scripts of the registered tree to a file.
#include <string>

#include "client/cli/command.h"

namespace vrex::cmd {

// On failure: the fatal log line "GenerateAutoCompletionBash() error:<reason>" (exit status 1).
void GenerateAutoCompletionBash(cli::Command& root, const std::string& file_name);
// The same for zsh, with "GenerateAutoCompletionZsh() error:".
void GenerateAutoCompletionZsh(cli::Command& root, const std::string& file_name);

}  // namespace vrex::cmd
