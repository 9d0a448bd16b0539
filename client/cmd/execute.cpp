#include "client/cmd/execute.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/cli/execute.h"
#include "client/cmd/command_hints.h"
#include "client/cmd/command_tree.h"
#include "client/cmd/document_url.h"
#include "client/cmd/outcome.h"
#include "client/cmdhelper/invocation.h"
#include "client/cmdhelper/login_state.h"
#include "client/platform/arguments.h"
#include "client/platform/interrupt.h"
#include "client/platform/process.h"
#include "client/platform/standard_output.h"
#include "client/preconf/preconf.h"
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
  // prepared with its command in step 5, before the command line is looked at.
  // The documentation table is only read by the documentation lines, so only builds with them
  // fill it.
  const DocumentationTable docs =
      build::kDocLinks ? BuildDocumentationTable() : DocumentationTable{};

  // 3. The logger.
  InitLogger();

  // 4. The invocation: the service, the stored login (read once, under the login-directory
  // lock, with its user level), the command line as typed (every request carries it) and the
  // standard streams. The login directory must be known before the record is read.
  if (Result<std::string> home = util::GetHomeDir(); !home) return ExitStatusOf(home.error());
  rpc::FrontService service;
  const cmdhelper::Login login = cmdhelper::Login::Load();
  const cmdhelper::Invocation invocation{.service = service,
                                         .login = login,
                                         .command_line = platform::CommandLineArguments(argc, argv),
                                         .out = std::cout,
                                         .err = std::cerr};

  // 5. The command tree, every command working for the invocation.
  GlobalOptions globals;
  Result<std::unique_ptr<cli::Command>> tree =
      BuildCommandTree(globals, invocation, build::kDocLinks ? &docs : nullptr);
  if (!tree) return ExitStatusOf(tree.error());
  cli::Command& root = **tree;
  const std::vector<std::string>& args = invocation.command_line;
  const cli::Explainers hints = CommandHints(login);

  // A service that wants a newer client gets it here, once the command has given up its call.
  // A word that names no command gets a line saying why, beside the parser's output.
  return ExitStatusOf(cli::Execute(root, args, hints), [&service](const Error& request) {
    return ExitStatusOf(updater::SelfUpdate(service, request));
  });
}

}  // namespace vrex::cmd
