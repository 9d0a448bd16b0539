#pragma once
// Writing the shell completion scripts of the registered tree to a file.
#include <string>

#include "client/cli/command.h"

namespace vrex::cmd {

// On failure the error's message is the fatal line "GenerateAutoCompletionBash() error:<reason>".
Status GenerateAutoCompletionBash(cli::Command& root, const std::string& file_name);
// The same for zsh, with "GenerateAutoCompletionZsh() error:".
Status GenerateAutoCompletionZsh(cli::Command& root, const std::string& file_name);
// The same for fish and PowerShell, with "GenerateAutoCompletionFish() error:" and
// "GenerateAutoCompletionPowerShell() error:".
Status GenerateAutoCompletionFish(cli::Command& root, const std::string& file_name);
Status GenerateAutoCompletionPowerShell(cli::Command& root, const std::string& file_name);

}  // namespace vrex::cmd
