#pragma once
// "plot": the service plots sessions and prints the addresses of the pages, which the client
// opens in the browser when asked to (--ot, --ov). Called once the argument count is right.
#include <string>
#include <vector>

#include "client/base/result.h"
#include "client/cmd/commands/client_switch_options.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd::commands {

Status RunPlot(const cmdhelper::Invocation& invocation, const std::vector<std::string>& arguments,
               const ClientSwitches& switches);

}  // namespace vrex::cmd::commands
