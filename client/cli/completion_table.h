#pragma once
// What every completion script knows about the tree, one row per command path.
#include <string>
#include <utility>
#include <vector>

#include "client/cli/command.h"

namespace vrex::cli::completion {

// What may stand after an option that takes a value, when more is known than "any word".
struct ValueCompletion {
  std::string option;                // "--gpu-model" or "-e", as in Row::options
  std::vector<std::string> choices;  // the values it takes, or
  std::string file_pattern;          // the pattern of the file names it names ("*.py")
};

struct Row {
  std::string path;                                           // "vrex dataset"
  std::vector<std::pair<std::string, std::string>> commands;  // name, short description
  std::vector<std::pair<std::string, std::string>> options;   // "--name" or "-n", help text
  std::vector<std::string> value_options;                     // those of `options` taking a value
  std::vector<ValueCompletion> values;                        // of `value_options`, when known
};

// Every available command (the root first, then depth first in name order). Names that could
// break the script's word lists (blanks, quotes, colons, ...) are left out, and so are values
// that could. The parser's "help" command completes the root's command words (the scripts walk
// on from the root after it); its row lists its own options only.
std::vector<Row> Table(Command& root);

// A shell function name made from a command name: letters and digits kept, the rest "_".
std::string Identifier(const std::string& name);

// `text` with every `from` replaced by `to` (script templates).
std::string Replace(std::string text, const std::string& from, const std::string& to);

// `text` in single quotes for a POSIX shell.
std::string ShellQuote(const std::string& text);

// A help text on one line: line ends and tabs become blanks.
std::string OneLine(const std::string& text);

// `words` joined by single blanks.
std::string Joined(const std::vector<std::string>& words);

}  // namespace vrex::cli::completion
