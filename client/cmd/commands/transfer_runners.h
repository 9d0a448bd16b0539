#pragma once
// The commands that do work of their own around the service: the plot page opener, the test
// run, the runs with a source upload, the dataset push and the downloads. Each is called once
// the argument count is right (for "dataset push" with show-limits, whatever the count).
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/cmd/commands/client_switches.h"
#include "client/cmd/commands/command_table.h"
#include "client/rpc/service.h"

namespace vrex::cmd::commands {

Status RunPlot(rpc::Service& service, const std::vector<std::string>& arguments,
               const ClientSwitches& switches);
Status RunTestRun(rpc::Service& service);
// "run", "submit", "infer" (an entry file) and "automl run", "automl rerun" (a configuration).
Status RunWithSourceUpload(rpc::Service& service, const CommandRow& row,
                           const std::vector<std::string>& arguments,
                           const ClientSwitches& switches);
Status RunDatasetPush(rpc::Service& service, const std::vector<std::string>& arguments,
                      const ClientSwitches& switches);
// "dataset pull", "download", "model pull" and "pull".
Status RunDownload(rpc::Service& service, std::string_view path,
                   const std::vector<std::string>& arguments, const ClientSwitches& switches);

}  // namespace vrex::cmd::commands
