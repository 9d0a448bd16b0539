#include "client/cmd/root.h"

#include <string>
#include <utility>

#include "client/cli/help.h"
#include "client/cmd/completion_files.h"
#include "client/logger/logger.h"
#include "client/version/version.h"

namespace vrex::cmd {

void InitLogger() {
  logger::SetWriter(nullptr);
  logger::SetLevel(logger::Level::kInfo);
}

std::unique_ptr<cli::Command> InitRootCmd(GlobalOptions& options,
                                          const cmdhelper::Invocation& invocation) {
  auto root = std::make_unique<cli::Command>(
      "vrex [options]", "",
      [&login = invocation.login](cli::Command& root, const std::vector<std::string>&) {
        // Without a record only the login-free commands exist; a record that can't be read at
        // all is what the user must hear about, rather than the help of a logged-out client.
        if (Status readable = login.Stored().Readable(); !readable) return readable;
        root.Out() << cli::HelpText(root);
        return Ok();
      });
  root->SetOutput(&invocation.out, &invocation.err);
  cli::Command* root_ptr = root.get();
  root->SetPreRun([&options, root_ptr](cli::Command&, const std::vector<std::string>&) {
    if (options.nocolor) logger::SetColor(false);
    if (options.trace) {
      logger::SetLevel(logger::Level::kDebug);
      logger::Debug("trace mode on");
    }
    // Each of these is the whole of the run: the command itself does not run.
    if (options.version) {
      version::Print();
      return Status(ExitWith(0));
    }
    using Writer = Status (*)(cli::Command&, const std::string&);
    const std::pair<const std::string&, Writer> scripts[] = {
        {options.generate_autocompletion_bash, GenerateAutoCompletionBash},
        {options.generate_autocompletion_zsh, GenerateAutoCompletionZsh},
        {options.generate_autocompletion_fish, GenerateAutoCompletionFish},
        {options.generate_autocompletion_powershell, GenerateAutoCompletionPowerShell}};
    for (const auto& [file_name, write] : scripts) {
      if (file_name.empty()) continue;
      Status written = write(*root_ptr, file_name);
      return written.ok() ? Status(ExitWith(0)) : written;
    }
    return Ok();
  });
  return root;
}

void AddGlobalOptions(cli::Command& root, GlobalOptions& options) {
  cli::OptionSet& set = root.Options();
  set.AddString(&options.generate_autocompletion_bash, "generate-autocompletion-bash", "", "", "");
  set.AddString(&options.generate_autocompletion_zsh, "generate-autocompletion-zsh", "", "", "");
  // The shells beyond bash and zsh: accepted, but kept out of the help texts.
  set.AddString(&options.generate_autocompletion_fish, "generate-autocompletion-fish", "", "", "")
      .hidden = true;
  set.AddString(&options.generate_autocompletion_powershell, "generate-autocompletion-powershell",
                "", "", "")
      .hidden = true;
  set.AddBool(&options.nocolor, "nocolor", "", false, "");
  set.AddBool(&options.trace, "trace", "", false, "");
  set.AddBool(&options.version, "version", "", false, "display version information and exit");
}

void AdjustUsage(cli::Command& root, const DocumentationTable* docs) {
  cli::UsageStyle style;
  style.options_heading = "Options:";
  // Without a table no footer is set. With one, the line is made when a usage text is shown, from
  // that command's own path.
  if (docs != nullptr) {
    style.footer = [docs](const cli::Command& c) { return DocumentURL(c.CommandPath(), *docs); };
  }
  root.SetUsageStyle(std::move(style));
}

}  // namespace vrex::cmd
