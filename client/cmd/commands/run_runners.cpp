#include "client/cmd/commands/run_runners.h"

#include "client/cmdhelper/run.h"

namespace vrex::cmd::commands {

Status RunWithSourceUpload(const cmdhelper::Invocation& invocation, const CommandRow& row,
                           const std::vector<std::string>& arguments,
                           const ClientSwitches& switches) {
  return cmdhelper::Run(invocation,
                        {.path = row.path,
                         .arguments = arguments,
                         .switches = switches,
                         .type = row.then == Then::kRunConfig ? cmdhelper::RunType::kConfig
                                                              : cmdhelper::RunType::kEntry});
}

}  // namespace vrex::cmd::commands
