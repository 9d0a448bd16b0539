#include "client/cmd/commands/run_runners.h"

#include "client/cmdhelper/run.h"

namespace vrex::cmd::commands {

Status RunWithSourceUpload(rpc::Service& service, const CommandRow& row,
                           const std::vector<std::string>& arguments,
                           const ClientSwitches& switches) {
  const cmdhelper::RunType type =
      row.then == Then::kRunConfig ? cmdhelper::RunTypeConfig : cmdhelper::RunTypeEntry;
  return cmdhelper::Run(service, row.path, arguments, switches.show_default_vrexignore,
                        switches.show_limits, switches.no_verify, type, switches.hide_client_log);
}

}  // namespace vrex::cmd::commands
