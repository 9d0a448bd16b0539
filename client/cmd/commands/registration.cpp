// Puts the commands of the table under the root during start-up. Catalog commands go through
// InitSubcommand, so a command and each of its options exist only for the levels the catalog
// allows; right after a command is added it gets its client-only switches.
#include <memory>
#include <string>

#include "client/authinfo/authinfo.h"
#include "client/cli/command.h"
#include "client/cmd/commands/client_switch_options.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmd/commands/runners.h"
#include "client/cmd/registry.h"
#include "client/cmdhelper/login_state.h"
#include "client/cmdhelper/subcommand.h"
#include "protocol/catalog.h"

namespace vrex::cmd::commands {
namespace {

// "testrun" is no catalog command: it is offered exactly to the users who may use "run".
bool MayUseRun() {
  Result<const authinfo::AuthInfo*> record = authinfo::LoadAuthInfo();
  if (!record) return false;
  Result<uint8_t> level = cmdhelper::UserLevel(*record);
  if (!level) return false;  // InitSubcommand has told the user already
  const protocol::ArgumentsAndFlags* run = protocol::FindCommand("run");
  return run != nullptr && run->AllowsLevel(*level);
}

void RegisterRow(cli::Command& root, rpc::Service& service, const CommandRow& row) {
  auto switches = std::make_shared<ClientSwitches>();
  auto command = std::make_unique<cli::Command>(
      std::string(row.use), std::string(row.short_description), MakeRunner(service, row, switches));
  if (row.then == Then::kTestRun) {
    if (MayUseRun()) root.AddCommand(std::move(command));
    return;
  }
  // A group that is absent takes its whole sub-tree with it.
  cli::Command* parent = root.FindPath(ParentPath(row.path));
  if (parent == nullptr) return;
  cli::Command* added = cmdhelper::InitSubcommand(*parent, std::move(command), row.path);
  if (added == nullptr) return;
  AddClientSwitches(*added, row.switches, *switches);
  // The entry options of the run commands name a Python file.
  if (cli::Option* entry = added->Options().Find("entry")) entry->value_file_pattern = "*.py";
}

// The rows on one side of the global options: before kGlobalOptionsBefore, or from it on.
void RegisterRows(cli::Command& root, rpc::Service& service, bool from_global_options_on) {
  // Every row needs a stored login; without one, building the rows only to drop them would
  // cost every logged-out start.
  if (!authinfo::LoadAuthInfo().ok()) return;
  for (const CommandRow& row : CommandTable()) {
    if ((row.path >= kGlobalOptionsBefore) == from_global_options_on)
      RegisterRow(root, service, row);
  }
}

VREX_REGISTER_COMMANDS("automl", [](cli::Command& root, rpc::Service& service) {
  RegisterRows(root, service, false);
});
VREX_REGISTER_COMMANDS("run", [](cli::Command& root, rpc::Service& service) {
  RegisterRows(root, service, true);
});

}  // namespace
}  // namespace vrex::cmd::commands
