#include <string>

#include "client/cli/completion.h"
#include "client/cli/completion_table.h"

namespace vrex::cli {
namespace {

// A zsh $'...' literal; its lines are "name:description" entries for _describe.
std::string EntryLines(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out = "$'";
  bool first = true;
  for (const auto& [name, description] : entries) {
    if (!first) out += "\\n";
    first = false;
    out += name + ":";
    for (char c : completion::OneLine(description)) {
      if (c == '\\' || c == '\'') out.push_back('\\');
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string Names(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& entry : entries) out += (out.empty() ? "" : " ") + entry.first;
  return out;
}

// The walk over the words typed so far, and the glue to the completion system.
constexpr const char* kFunctions = R"ZSH(
# __P_complete WORD...: the words of the line up to the one being completed (the last one).
# Sets reply to "name:description" lines of what may stand there: sub-commands (after "help"
# too), the options after a dash, an option's choices; and REPLY to the pattern of the file
# names that go there, if any. Both stay empty where any word goes.
__P_complete() {
  emulate -L zsh
  local -a args
  args=("$@")
  local last=$#args cur=$args[-1] cmdpath=ROOT word i walking=1 options=1 help=0 value_of=
  reply=()
  REPLY=
  for (( i = 2; i < last; i++ )); do
    word=$args[i]
    if [[ -n $value_of ]]; then
      value_of=
      continue
    fi
    if (( options )) && [[ $word == -?* ]]; then
      if [[ $word == -- ]]; then
        options=0
        walking=0
      elif [[ $word != *=* ]] && (( ${${=__P_value_options[$cmdpath]}[(Ie)$word]} )); then
        value_of=$word
      fi
      continue
    fi
    if (( walking && !help )) && [[ $cmdpath == ROOT && $word == help ]] &&
      (( ${${=__P_command_names[$cmdpath]}[(Ie)help]} )); then
      help=1  # the words after it name a command from the root down
    elif (( walking )) && (( ${${=__P_command_names[$cmdpath]}[(Ie)$word]} )); then
      cmdpath="$cmdpath $word"
    else
      walking=0
    fi
  done
  if [[ -n $value_of ]]; then
    local key="$cmdpath $value_of"
    reply=(${(f)__P_value_choices[$key]})
    REPLY=${__P_value_files[$key]}
  elif (( options && !help )) && [[ $cur == -* ]]; then
    reply=(${(f)__P_options[$cmdpath]})
  elif (( walking )); then
    reply=(${(f)__P_commands[$cmdpath]})
    (( help )) && reply=(${reply:#help:*})
  fi
  return 0
}

_P() {
  local -a reply candidates
  local REPLY
  __P_complete "${(@)words[1,CURRENT]}"
  candidates=("${reply[@]}")
  if (( $#candidates )); then
    _describe -t ROOT-words ROOT candidates
  elif [[ -n $REPLY ]]; then
    _files -g "$REPLY"
  else
    _files
  fi
}

if [[ $funcstack[1] == _P ]]; then
  # Loaded from $fpath on first use: complete right away.
  _P "$@"
elif (( $+functions[compdef] )); then
  compdef _P ROOT
fi
)ZSH";

}  // namespace

std::string ZshCompletionScript(Command& root) {
  const std::string prefix = completion::Identifier(root.Name());
  auto rows = completion::Table(root);
  std::string commands, command_names, options, value_options, value_choices, value_files;
  for (const auto& row : rows) {
    std::string key = "  " + completion::ShellQuote(row.path) + " ";
    commands += key + EntryLines(row.commands) + "\n";
    command_names += key + completion::ShellQuote(Names(row.commands)) + "\n";
    options += key + EntryLines(row.options) + "\n";
    value_options += key + completion::ShellQuote(completion::Joined(row.value_options)) + "\n";
    for (const auto& value : row.values) {
      std::string value_key = "  " + completion::ShellQuote(row.path + " " + value.option) + " ";
      if (!value.choices.empty()) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const auto& choice : value.choices) entries.emplace_back(choice, "");
        value_choices += value_key + EntryLines(entries) + "\n";
      }
      if (!value.file_pattern.empty()) {
        value_files += value_key + completion::ShellQuote(value.file_pattern) + "\n";
      }
    }
  }
  std::string functions = completion::Replace(kFunctions, "__P_", "__" + prefix + "_");
  functions = completion::Replace(functions, "_P", "_" + prefix);
  functions = completion::Replace(functions, "ROOT", completion::ShellQuote(root.Name()));
  std::string p = "__" + prefix;
  std::string script = "#compdef " + root.Name() + "\n";
  script += "# zsh completion for " + root.Name() +
            "; load it with: source FILE (after compinit), or save it as _" + prefix +
            " in a directory of $fpath\n\n";
  script += "typeset -gA " + p + "_commands " + p + "_command_names " + p + "_options " + p +
            "_value_options " + p + "_value_choices " + p + "_value_files\n";
  script += p + "_commands=(\n" + commands + ")\n";
  script += p + "_command_names=(\n" + command_names + ")\n";
  script += p + "_options=(\n" + options + ")\n";
  script += p + "_value_options=(\n" + value_options + ")\n";
  script += p + "_value_choices=(\n" + value_choices + ")\n";
  script += p + "_value_files=(\n" + value_files + ")\n";
  script += functions;
  return script;
}

}  // namespace vrex::cli
