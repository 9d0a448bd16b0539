#pragma once
// "dataset push" and the downloads: their runners build the request themselves and hand it to
// the upload or download dispatcher. Each is called once the argument count is right ("dataset
// push" with show-limits whatever the count).
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/cmd/commands/client_switch_options.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd::commands {

Status RunDatasetPush(const cmdhelper::Invocation& invocation,
                      const std::vector<std::string>& arguments, const ClientSwitches& switches);
// "dataset pull", "download", "model pull" and "pull".
Status RunDownload(const cmdhelper::Invocation& invocation, std::string_view path,
                   const std::vector<std::string>& arguments, const ClientSwitches& switches);

}  // namespace vrex::cmd::commands
