#pragma once
// What both completion scripts know about the tree, one row per command path.
#include <string>
#include <utility>
#include <vector>

#include "client/cli/command.h"

namespace vrex::cli::completion {

struct Row {
  std::string path;                                           // "vrex dataset"
  std::vector<std::pair<std::string, std::string>> commands;  // name, short description
  std::vector<std::pair<std::string, std::string>> options;   // "--name" or "-n", help text
  std::vector<std::string> value_options;                     // those of `options` taking a value
};

// Every available command (the root first, then depth first in name order). Names that could
// break the script's word lists (blanks, quotes, colons, ...) are left out.
std::vector<Row> Table(Command& root);

// A shell function name made from a command name: letters and digits kept, the rest "_".
std::string Identifier(const std::string& name);

// `text` with every `from` replaced by `to` (script templates).
std::string Replace(std::string text, const std::string& from, const std::string& to);

// `text` in single quotes for a shell.
std::string ShellQuote(const std::string& text);

}  // namespace vrex::cli::completion
