#pragma once
// Manual pages (man(7) roff) of the command tree: one for the root and one per command.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/cli/command.h"

namespace vrex::manpages {

// What a page says beyond the command itself.
struct PageFacts {
  std::string version;       // shown in the page footer, e.g. "0.1"
  bool uses_source = false;  // the command uploads a source tree: ignore and hook files apply
  // The NAME line's text when the command has no short description.
  std::string summary = {};
  // Paragraphs of description beyond the NAME line (blank lines between them).
  std::string description = {};
  // The user levels that have the command ("levels 0 to 2"); empty when every level has it.
  std::string levels = {};
  // Per long option name, for the options that not every level has: "for user levels 0 to 2".
  std::map<std::string, std::string> option_levels = {};
  // The root page: the table of what each level has (roff, .TP items).
  std::string level_table = {};
  // Command lines of the guide that run this command.
  std::vector<std::string> examples = {};
};

// "vrex" for the root, "vrex-dataset-push" for "vrex dataset push".
std::string PageName(const cli::Command& command);

// `text` made safe for a roff text line: backslashes escaped, a leading "." or "'" neutralised.
std::string RoffText(std::string_view text);

// The whole page of `command`: name, synopsis, description, sub-commands, options with their
// help texts and defaults, exit status, environment, files and see also.
std::string Page(const cli::Command& command, const PageFacts& facts);

}  // namespace vrex::manpages
