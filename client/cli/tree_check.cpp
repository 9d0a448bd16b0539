#include "client/cli/tree_check.h"

#include <algorithm>
#include <bitset>
#include <string>
#include <string_view>

namespace vrex::cli {
namespace {

bool IsValidLongName(std::string_view name) {
  return !name.empty() && name[0] != '-' &&
         name.find_first_of("= \t\r\n") == std::string_view::npos;
}

bool IsValidLetter(std::string_view letter) {
  return letter.size() <= 1 && letter != "-" && letter != "=";
}

// The command's name (Command::Name) without a copy: the check compares every pair of siblings.
std::string_view NameOf(const Command& command) {
  const std::string_view use = command.Use();
  return use.substr(0, use.find(' '));
}

// The options in their order of registration, each against the ones before it (a command has a
// few dozen at most: no index is worth building at every start).
Status CheckOptions(const OptionSet& options) {
  const auto& registered = options.Registered();
  std::bitset<256> letters;
  for (auto it = registered.begin(); it != registered.end(); ++it) {
    const std::string& name = (*it)->long_name;
    const std::string& letter = (*it)->short_text;
    if (!IsValidLongName(name)) return InternalFail("invalid option name \"" + name + "\"");
    if (!IsValidLetter(letter)) {
      return InternalFail("invalid one-letter name \"" + letter + "\" of --" + name);
    }
    if (std::any_of(registered.begin(), it, [&](const auto& o) { return o->long_name == name; })) {
      return InternalFail("option --" + name + " registered twice");
    }
    if (letter.empty()) continue;
    const auto bit = static_cast<unsigned char>(letter[0]);
    if (letters.test(bit)) {
      return InternalFail("one-letter name -" + letter + " of --" + name + " already in use");
    }
    letters.set(bit);
  }
  return Ok();
}

}  // namespace

Status CheckCommandTree(const Command& root) {
  if (Status options = CheckOptions(root.Options()); !options) return options;
  const auto& children = root.Children();
  for (auto it = children.begin(); it != children.end(); ++it) {
    const std::string_view name = NameOf(**it);
    if (std::any_of(children.begin(), it, [&](const auto& c) { return NameOf(*c) == name; })) {
      return InternalFail("command \"" + std::string(name) + "\" registered twice under \"" +
                          root.CommandPath() + "\"");
    }
  }
  for (const auto& child : children) {
    if (Status checked = CheckCommandTree(*child); !checked) return checked;
  }
  return Ok();
}

}  // namespace vrex::cli
