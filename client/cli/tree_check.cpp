#include "client/cli/tree_check.h"

#include <set>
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

// The options in their order of registration, each against the ones before it.
Status CheckOptions(const OptionSet& options) {
  std::set<std::string> names;
  std::set<std::string> letters;
  for (const auto& option : options.Registered()) {
    const std::string& name = option->long_name;
    const std::string& letter = option->short_text;
    if (!IsValidLongName(name)) return InternalFail("invalid option name \"" + name + "\"");
    if (!IsValidLetter(letter)) {
      return InternalFail("invalid one-letter name \"" + letter + "\" of --" + name);
    }
    if (!names.insert(name).second) return InternalFail("option --" + name + " registered twice");
    if (!letter.empty() && !letters.insert(letter).second) {
      return InternalFail("one-letter name -" + letter + " of --" + name + " already in use");
    }
  }
  return Ok();
}

}  // namespace

Status CheckCommandTree(const Command& root) {
  if (Status options = CheckOptions(root.Options()); !options) return options;
  std::set<std::string> names;
  for (const auto& child : root.Children()) {
    if (!names.insert(child->Name()).second) {
      return InternalFail("command \"" + child->Name() + "\" registered twice under \"" +
                          root.CommandPath() + "\"");
    }
  }
  for (const auto& child : root.Children()) {
    if (Status checked = CheckCommandTree(*child); !checked) return checked;
  }
  return Ok();
}

}  // namespace vrex::cli
