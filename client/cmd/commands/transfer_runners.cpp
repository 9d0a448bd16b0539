// Until the transfers and the page opener are part of this client, these commands parse and
// check their arguments like the finished ones, then say plainly that the work itself is missing.
#include "client/cmd/commands/transfer_runners.h"

#include "client/logger/logger.h"

namespace vrex::cmd::commands {
namespace {

[[noreturn]] void NotAvailableYet(std::string_view path) {
  logger::Fatal(path, ": not available in this build yet");
}

}  // namespace

Status RunPlot(const std::vector<std::string>&, const ClientSwitches&) {
  NotAvailableYet("plot");
}

Status RunTestRun() {
  NotAvailableYet("testrun");
}

Status RunWithSourceUpload(const CommandRow& row, const std::vector<std::string>&,
                           const ClientSwitches&) {
  NotAvailableYet(row.path);
}

}  // namespace vrex::cmd::commands
