#pragma once
// Running one command line against a command tree.
#include <string>
#include <vector>

#include "client/base/result.h"
#include "client/cli/command.h"

namespace vrex::cli {

// Adds the parser's own "help [command]" command under the root (when the root has
// sub-commands) and the -h/--help switch ("help for <name>") to every command that has none.
// Execute does this first; safe to call again.
void FinishTree(Command& root);

struct Selection {
  Command* command = nullptr;
  std::vector<std::string> rest;  // the words after the walk: the command's options and arguments
};

// Walks down the tree: options that stand before a command word are parsed by the command
// reached so far, a word naming a sub-command moves one level down, and the first word naming
// none (or "--") ends the walk. Errors are option errors met on the way.
Result<Selection> Walk(Command& root, const std::vector<std::string>& args);

// Runs the command line `args` (without the program name): the walk, the selected command's
// options, help (-h/--help anywhere on the way, or a command that only groups others), the
// nearest pre-run action, then the runner. Usage errors are printed here ("Error: ..." and
// "Run '<root> --help' for usage." after a walk error, the command's usage text after an option
// error or a runner's kUsage error) and come back as ExitWith(1); any other error of a runner
// comes back as the runner gave it.
Status Execute(Command& root, const std::vector<std::string>& args);

}  // namespace vrex::cli
