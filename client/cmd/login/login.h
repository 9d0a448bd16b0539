#pragma once
// The "login" command: asks for a user name and a password, logs in to the service and stores
// the answer as the login record that every other service command works from. The record the
// invocation started with stays what the rest of the invocation sees.
#include "client/cli/command.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd {

// Adds "login" under `root`; it calls the invocation's service.
void RegisterLogin(cli::Command& root, const cmdhelper::Invocation& invocation);

}  // namespace vrex::cmd
