#pragma once
// The client-only switches (cmdhelper/client_switches.h) as options of the commands that the
// command table gives them to. Each command that has them gets its own instance.
#include "client/cli/command.h"
#include "client/cmdhelper/client_switches.h"

namespace vrex::cmd::commands {

using cmdhelper::ClientSwitches;
using cmdhelper::ClientSwitchRow;
using cmdhelper::ClientSwitchSet;

// Adds to `command` the switches of `set`, bound to `switches`, which must live as long as the
// command.
void AddClientSwitches(cli::Command& command, ClientSwitchSet set, ClientSwitches& switches);

}  // namespace vrex::cmd::commands
