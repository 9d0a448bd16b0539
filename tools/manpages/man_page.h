#pragma once
// Manual pages (man(7) roff) of the command tree: one for the root and one per command.
#include <string>
#include <string_view>

#include "client/cli/command.h"

namespace vrex::manpages {

// What a page says beyond the command itself.
struct PageFacts {
  std::string version;       // shown in the page footer, e.g. "0.1"
  bool uses_source = false;  // the command uploads a source tree: ignore and hook files apply
};

// "vrex" for the root, "vrex-dataset-push" for "vrex dataset push".
std::string PageName(const cli::Command& command);

// `text` made safe for a roff text line: backslashes escaped, a leading "." or "'" neutralised.
std::string RoffText(std::string_view text);

// The whole page of `command`: name, synopsis, description, sub-commands, options with their
// help texts and defaults, exit status, environment, files and see also.
std::string Page(const cli::Command& command, const PageFacts& facts);

}  // namespace vrex::manpages
