#include "client/cmd/commands/plot_runner.h"

#include <thread>

#include "client/cmd/commands/plot_watcher.h"
#include "client/cmdhelper/dispatch.h"
#include "client/cmdhelper/timeout_warning.h"

namespace vrex::cmd::commands {

Status RunPlot(const cmdhelper::Invocation& invocation, const std::vector<std::string>& arguments,
               const ClientSwitches& switches) {
  if (arguments.empty()) return UsageFail("need SESSION argument(s)");
  rpc::OutputChannel output(1);
  std::thread watcher(
      [&output, pages = PagesToOpen{.tensorboard = switches.ot, .visdom = switches.ov}] {
        // A page that can't be opened leaves no message: the plot itself went well.
        WatchPlotOutput(output, pages,
                        [](const std::string& address) { (void)openWebpageInBackground(address); });
      });
  if (!switches.hide_client_log) cmdhelper::ShowTimeoutWarning();
  Status plotted =
      cmdhelper::ExecuteInteractive(invocation, "plot", arguments, {.output = &output});
  output.Close();
  watcher.join();
  return plotted;
}

}  // namespace vrex::cmd::commands
