#pragma once
// Running one command line against a command tree.
#include <functional>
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
  // The word the walk stopped at because it names none of the sub-commands `command` has (the
  // root's or a group's); empty when the walk used up the words, met "--", or ended at a command
  // without sub-commands (whose next word is an argument).
  std::string unmatched;
};

// Walks down the tree: options that stand before a command word are parsed by the command
// reached so far, a word naming a sub-command moves one level down, and the first word naming
// none (or "--") ends the walk. Errors are option errors met on the way.
Result<Selection> Walk(Command& root, const std::vector<std::string>& args);

// What a program may add to the parser's own output to say why a command line named no command.
// Both are optional.
struct Explainers {
  // The walk stopped at `word`, naming no sub-command of `command` (Selection::unmatched).
  // Called once, right before what follows: the option error, the help, or the runner (after
  // the pre-run action, which may end the run without it).
  std::function<void(const Command& command, const std::string& word)> unmatched_word;
  // `option` (OptionSet::UnknownOption) is no option of the selected command; called after the
  // parser's error and usage. Not called when unmatched_word was.
  std::function<void(const Command& command, const std::string& option)> unknown_option;
};

// Runs the command line `args` (without the program name): the walk, the selected command's
// options, help (-h/--help anywhere on the way, or a command that only groups others), the
// nearest pre-run action, then the runner. Usage errors are printed here ("Error: ..." and
// "Run '<root> --help' for usage." after a walk error, the command's usage text after an option
// error or a runner's kUsage error) and come back as ExitWith(1); any other error of a runner
// comes back as the runner gave it.
Status Execute(Command& root, const std::vector<std::string>& args, const Explainers& explain = {});

}  // namespace vrex::cli
