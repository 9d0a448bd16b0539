// Catalog commands go through InitSubcommand, so a command and each of its options exist only for
// the levels the catalog allows; right after a command is added it gets its client-only switches.
#include "client/cmd/commands/registration.h"

#include <memory>
#include <string>

#include "client/cmd/commands/client_switch_options.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmd/commands/runners.h"
#include "client/cmdhelper/allowed_command.h"
#include "client/cmdhelper/subcommand.h"
#include "client/logger/logger.h"

namespace vrex::cmd::commands {
namespace {

Status RegisterRow(cli::Command& root, const cmdhelper::Invocation& invocation, uint8_t level,
                   const CommandRow& row) {
  auto switches = std::make_shared<ClientSwitches>();
  auto command =
      std::make_unique<cli::Command>(std::string(row.use), std::string(row.short_description),
                                     MakeRunner(invocation, row, switches));
  if (row.then == Then::kTestRun) {
    // No catalog command: offered to the users of the one whose levels it has.
    if (cmdhelper::AllowedCommand(LevelsPath(row.path), level).ok()) {
      root.AddCommand(std::move(command));
    }
    return Ok();
  }
  // A group that is absent takes its whole sub-tree with it.
  cli::Command* parent = root.FindPath(ParentPath(row.path));
  if (parent == nullptr) return Ok();
  Result<cli::Command*> added =
      cmdhelper::InitSubcommand(*parent, std::move(command), row.path, level);
  if (!added) return added.error();
  if (*added == nullptr) return Ok();
  AddClientSwitches(**added, row.switches, *switches);
  // The entry options of the run commands name a Python file.
  if (cli::Option* entry = (*added)->Options().Find("entry")) entry->value_file_pattern = "*.py";
  return Ok();
}

}  // namespace

Status RegisterTableCommands(cli::Command& root, const cmdhelper::Invocation& invocation) {
  // Every row needs a stored login; without one, building the rows only to drop them would
  // cost every logged-out start.
  if (!invocation.login.Record().ok()) return Ok();
  const Result<uint8_t>& level = invocation.login.Level();
  if (!level.ok()) {
    logger::Error(level.error());  // logged out in effect: only the login-free commands exist
    return Ok();
  }
  for (const CommandRow& row : CommandTable()) {
    if (Status registered = RegisterRow(root, invocation, *level, row); !registered) {
      return registered;
    }
  }
  return Ok();
}

}  // namespace vrex::cmd::commands
