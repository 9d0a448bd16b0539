#pragma once
// The "logout" command: clears the stored login record; the service is not contacted.
#include "client/cli/command.h"

namespace vrex::cmd {

void RegisterLogout(cli::Command& root);

}  // namespace vrex::cmd
