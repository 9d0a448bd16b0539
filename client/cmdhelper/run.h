#pragma once
// Preparing the run commands ("run", "submit", "infer", "automl run", "automl rerun", and the
// test run): the checks, the entry or configuration file, the ignore patterns, the hooks and the
// hand-over to the source upload.
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/cmdhelper/client_switches.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmdhelper {

// Which file option names the run's file: "entry" (a Python file) or "config" (JSON or YAML).
enum class RunType { kEntry = 1, kConfig = 2 };

// What one run is: everything of the command line the run reads besides the catalog's options.
struct RunOptions {
  std::string_view path;               // the catalog command
  std::vector<std::string> arguments;  // their count already checked by the runner
  ClientSwitches switches;
  RunType type = RunType::kEntry;
};

// Runs the catalog command `options.path` with its arguments for `invocation`. With
// show-default-vrexignore prints the built-in ignore text, with show-limits the stored upload
// limits (on the invocation's output), and contacts nothing. Otherwise checks the file option's
// file twice (before and with the ignore patterns of its directory), sends only its base name, runs
// the pre-run hook (unless no-verify), uploads the file's directory (none when the option is empty;
// hide-client-log leaves out the per-file lines) and runs the post-run hook. Every refusal of its
// own and of the upload is given back (an unknown run type as the internal error "invalid
// RunType").
Status Run(const Invocation& invocation, const RunOptions& options);

}  // namespace vrex::cmdhelper
