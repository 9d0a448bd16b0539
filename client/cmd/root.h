#pragma once
// The root command "vrex": its global options, its pre-run action and the usage adjustment.
#include <memory>
#include <string>

#include "client/cli/command.h"
#include "client/cmd/document_url.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd {

// Values of the global options; they stand before the first command word.
struct GlobalOptions {
  std::string generate_autocompletion_bash;
  std::string generate_autocompletion_zsh;
  std::string generate_autocompletion_fish;  // hidden from the help, as the next one
  std::string generate_autocompletion_powershell;
  bool nocolor = false;
  bool trace = false;
  bool version = false;
};

// Sets up the console logger: text lines with full timestamps on standard error, from info up.
void InitLogger();

// Creates the root: use line "vrex [options]", writes to the invocation's streams, runs by
// printing its help (or the fatal line of a stored login that can't be read at all), and its
// pre-run action handles `options` (nocolor, trace, version, completion scripts, in this order)
// before any selected command runs. `options` and `invocation` outlive the root.
std::unique_ptr<cli::Command> InitRootCmd(GlobalOptions& options,
                                          const cmdhelper::Invocation& invocation);

// Registers the global options on the root, bound to `options`.
void AddGlobalOptions(cli::Command& root, GlobalOptions& options);

// Usage texts say "Options:"; with documentation links on (`docs` given) each ends with the
// documentation line of the command shown. `docs` must outlive the root.
void AdjustUsage(cli::Command& root, const DocumentationTable* docs);

}  // namespace vrex::cmd
