#pragma once
// The "version" command: accepts and ignores any arguments and prints the version text.
#include "client/cli/command.h"

namespace vrex::cmd {

void RegisterVersion(cli::Command& root);

}  // namespace vrex::cmd
