/*
 * Registers the table rows whose kind is in the set, in table order, each bound through its member
 * pointer to the given switches.
 */
#include "client/cmd/commands/client_switch_options.h"

namespace vrex::cmd::commands {

void AddClientSwitches(cli::Command& command, ClientSwitchSet set, ClientSwitches& switches) {
  for (const ClientSwitchRow& row : cmdhelper::kClientSwitchRows) {
    if (!set.Has(row.kind)) continue;
    command.Options().AddBool(&(switches.*row.field), row.long_name, row.short_name, false,
                              row.help);
  }
}

}  // namespace vrex::cmd::commands
