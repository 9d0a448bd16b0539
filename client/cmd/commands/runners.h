#pragma once
// The runner of every command of the table: the argument count first (a runner error, printed
// with the usage), then the argument tests (fatal lines), then the dispatcher or the command's
// own work. Nothing reaches the service before every test has passed.
#include <memory>
#include <string>
#include <vector>

#include "client/base/result.h"
#include "client/cli/command.h"
#include "client/cmd/commands/client_switch_options.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd::commands {

// Runs the command of `row` with its positional `arguments`; `switches` are the command's own
// client-only switches; the command works for `invocation`.
Status RunCommand(const cmdhelper::Invocation& invocation, const CommandRow& row,
                  const ClientSwitches& switches, const std::vector<std::string>& arguments);

// The runner of `row` for the command line (nullptr for a group); `invocation` outlives it.
cli::Runner MakeRunner(const cmdhelper::Invocation& invocation, const CommandRow& row,
                       std::shared_ptr<const ClientSwitches> switches);

}  // namespace vrex::cmd::commands
