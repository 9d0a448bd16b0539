#pragma once
// The runs with a source upload: "run", "submit", "infer" name an entry file, "automl run" and
// "automl rerun" a configuration file. Called once the argument count is right.
#include <string>
#include <vector>

#include "client/base/result.h"
#include "client/cmd/commands/client_switch_options.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd::commands {

Status RunWithSourceUpload(const cmdhelper::Invocation& invocation, const CommandRow& row,
                           const std::vector<std::string>& arguments,
                           const ClientSwitches& switches);

}  // namespace vrex::cmd::commands
