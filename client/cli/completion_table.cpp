#include "client/cli/completion_table.h"

#include "client/cli/execute.h"

namespace vrex::cli::completion {
namespace {

bool SafeName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == '+' || c == '@';
    if (!ok) return false;
  }
  return true;
}

// "*.py": a safe name with one leading wildcard.
bool SafePattern(const std::string& pattern) {
  return pattern.size() >= 2 && pattern[0] == '*' && SafeName(pattern.substr(1));
}

void AddRows(Command& command, std::vector<Row>& rows) {
  Row row;
  row.path = command.CommandPath();
  auto children = command.AvailableChildrenSorted();
  for (Command* child : children) {
    if (SafeName(child->Name())) row.commands.emplace_back(child->Name(), child->Short());
  }
  for (const Option* o : command.Options().Sorted()) {
    if (!SafeName(o->long_name)) continue;
    std::vector<std::string> names = {"--" + o->long_name};
    std::string letter(1, o->short_name);
    if (o->short_name != 0 && SafeName(letter)) names.push_back("-" + letter);
    std::vector<std::string> choices;
    for (const std::string& choice : o->value_choices) {
      if (SafeName(choice)) choices.push_back(choice);
    }
    std::string pattern = SafePattern(o->value_file_pattern) ? o->value_file_pattern : "";
    bool known = !choices.empty() || !pattern.empty();
    for (const std::string& name : names) {
      row.options.emplace_back(name, o->help);
      if (!o->value->TakesValue()) continue;
      row.value_options.push_back(name);
      if (known) row.values.push_back({name, choices, pattern});
    }
  }
  rows.push_back(std::move(row));
  for (Command* child : children) {
    if (SafeName(child->Name())) AddRows(*child, rows);
  }
}

}  // namespace

std::vector<Row> Table(Command& root) {
  FinishTree(root);
  std::vector<Row> rows;
  AddRows(root, rows);
  return rows;
}

// Nothing can be escaped inside single quotes, so each quote closes the string, adds \' and opens
// it again: it's becomes 'it'\''s'.
std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string OneLine(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

std::string Identifier(const std::string& name) {
  std::string out;
  for (char c : name) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    out.push_back(alnum ? c : '_');
  }
  return out;
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty: it would match at every position and the loop
// would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace vrex::cli::completion
