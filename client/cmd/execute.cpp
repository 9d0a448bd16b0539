#include "client/cmd/execute.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "client/cli/execute.h"
#include "client/cmd/builtin_check.h"
#include "client/cmd/command_hints.h"
#include "client/cmd/document_url.h"
#include "client/cmd/outcome.h"
#include "client/cmd/registry.h"
#include "client/cmd/root.h"
#include "client/cmdhelper/command_line.h"
#include "client/platform/arguments.h"
#include "client/platform/interrupt.h"
#include "client/platform/process.h"
#include "client/platform/standard_output.h"
#include "client/preconf/preconf.h"
#include "client/rpc/calls/download_files.h"
#include "client/rpc/calls/execute_interactive.h"
#include "client/rpc/calls/internal.h"
#include "client/rpc/calls/run.h"
#include "client/rpc/calls/upload_dataset.h"
#include "client/rpc/service.h"
#include "client/updater/self_update.h"
#include "client/util/home.h"
#include "client/version/build_values.h"

namespace vrex::cmd {

int Execute(int argc, char** argv) {
  if (platform::StartedFromDesktopShell()) {
    std::fputs("This is a command line tool.\n\nYou need to open cmd.exe and run it from there.\n",
               stderr);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    return 1;
  }
  platform::KeepFreedHeapMemory();
  platform::InstallInterruptHandler();
  platform::PrepareStandardStreams();
  platform::RouteErrorStream();

  // 1. The built-in data. The command catalog is built and checked at its first use (the first
  // catalog command registered for a logged-in user), so commands without it start faster.
  if (Status s = preconf::Check(); !s.ok()) return ExitStatusOf(InternalFail(s.error().message()));

  // 2. Tables the commands need. The dataset name and tag rules belong to "dataset push" and are
  // prepared by its registrar, which runs in step 4 before the command line is looked at.
  // The documentation table is only read by the documentation lines, so only builds with them
  // fill it.
  const DocumentationTable docs =
      build::kDocLinks ? BuildDocumentationTable() : DocumentationTable{};

  // 3. Logger and root command.
  GlobalOptions globals;
  std::unique_ptr<cli::Command> root = InitRootCmd(globals);

  // 4. The command tree; the global options and the usage adjustment come after the commands
  // from "automl" to "rm" (see registry.h). The commands reach the service through `service`.
  // The registrars read the stored login, so the login directory must be known before them.
  if (Result<std::string> home = util::GetHomeDir(); !home) return ExitStatusOf(home.error());
  rpc::FrontService service;
  Status registered = CommandRegistry().Run(*root, service, [&] {
    AddGlobalOptions(*root, globals);
    AdjustUsage(*root, build::kDocLinks ? &docs : nullptr);
  });
  if (!registered) return ExitStatusOf(registered);
  if (Status checked = CheckBuiltInTables(*root); !checked) return ExitStatusOf(checked);

  // Every request carries the command line as typed.
  std::vector<std::string> args = platform::CommandLineArguments(argc, argv);
  cmdhelper::SetCommandLine(args);
  // A service that wants a newer client gets it here, once the command has given up its call.
  // A word that names no command gets a line saying why, beside the parser's output.
  return ExitStatusOf(cli::Execute(*root, args, CommandHints()), [&service](const Error& request) {
    return ExitStatusOf(updater::UpdateAndRerun(service, request));
  });
}

}  // namespace vrex::cmd
