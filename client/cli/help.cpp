#include "client/cli/help.h"

#include <algorithm>

namespace vrex::cli {
namespace {

std::string TrimTrailingSpace(std::string s) {
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
    s.pop_back();
  }
  return s;
}

}  // namespace

std::string OptionListing(const OptionSet& options) {
  struct Line {
    std::string names;
    std::string help;
  };
  std::vector<Line> lines;
  size_t width = 0;
  for (const Option* o : options.Listed()) {
    Line line;
    line.names = o->short_name != 0 ? std::string("  -") + o->short_name + ", --" + o->long_name
                                    : "      --" + o->long_name;
    std::string_view type = o->value->TypeName();
    if (!type.empty()) line.names += " " + std::string(type);
    line.help = o->help;
    if (!o->value->DefaultIsZero()) line.help += " (default " + o->value->DefaultText() + ")";
    width = std::max(width, line.names.size());
    lines.push_back(std::move(line));
  }
  std::string out;
  for (const Line& line : lines) {
    if (!out.empty()) out.push_back('\n');
    std::string text = line.names + std::string(width - line.names.size() + 3, ' ') + line.help;
    out += TrimTrailingSpace(std::move(text));
  }
  return out;
}

std::string UsageText(const Command& command) {
  const UsageStyle& style = command.GetUsageStyle();
  bool has_children = command.HasAvailableChildren();
  std::string out = "Usage:";
  if (command.Runnable()) out += "\n  " + command.UseLine();
  if (has_children) out += "\n  " + command.CommandPath() + " [command]";
  if (has_children) {
    out += "\n\nAvailable Commands:";
    auto children = command.AvailableChildrenSorted();
    size_t pad = 0;
    for (const Command* c : children) pad = std::max(pad, c->Name().size());
    for (const Command* c : children) {
      std::string name = c->Name();
      out +=
          TrimTrailingSpace("\n  " + name + std::string(pad - name.size() + 1, ' ') + c->Short());
    }
  }
  if (!command.Options().Listed().empty()) {
    out += "\n\n" + style.options_heading + "\n" + OptionListing(command.Options());
  }
  if (has_children) {
    out += "\n\nUse \"" + command.CommandPath() +
           " [command] --help\" for more information about a command.";
  }
  out += "\n";
  if (style.footer) out += style.footer(command);
  return out;
}

std::string HelpText(const Command& command) {
  std::string out;
  std::string description =
      TrimTrailingSpace(!command.Long().empty() ? command.Long() : command.Short());
  if (!description.empty()) out += description + "\n\n";
  // A command that cannot run and has no children gets its description alone.
  if (command.Runnable() || !command.Children().empty()) out += UsageText(command);
  return out;
}

}  // namespace vrex::cli
