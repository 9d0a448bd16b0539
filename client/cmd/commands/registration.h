#pragma once
// Puts the commands of the table under the root during start-up.
#include "client/base/result.h"
#include "client/cli/command.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd::commands {

// Adds every row of the command table the invocation's login may use, in the table's order, with
// runners that work for `invocation` (which outlives the tree). Without a stored login nothing
// is added; with a token whose level can't be read, one error line says so and nothing is added.
// A catalog defect is an internal error.
Status RegisterTableCommands(cli::Command& root, const cmdhelper::Invocation& invocation);

}  // namespace vrex::cmd::commands
