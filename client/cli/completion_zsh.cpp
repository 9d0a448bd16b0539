/*
 * Builds a zsh completion script that walks the typed words like the bash one but also carries
 * descriptions for display. The table's rows become four associative arrays keyed by command path:
 * commands and options as lines to print, command names and value options as plain word lists to
 * match against. The template's functions read these arrays, and its tail either completes at once
 * or registers with compdef, depending on how the script was loaded.
 */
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
    // Writes a backslash and an n, which zsh turns into a line break when it reads the literal:
    // two entries give $'ls:List things\ngrp:Group'.
    if (!first) out += "\\n";
    first = false;
    out += name + ":";
    for (char c : description) {
      // Inside $'...' a backslash starts an escape and a quote ends the literal, so both get a
      // backslash in front. Line breaks become blanks because a real one would split an entry in
      // two.
      if (c == '\\' || c == '\'') {
        out.push_back('\\');
        out.push_back(c);
      } else if (c == '\n' || c == '\r' || c == '\t') {
        out.push_back(' ');
      } else {
        out.push_back(c);
      }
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
# __P_candidates WORD...: the words of the line up to the one being completed (the last one).
# Prints "name:description" lines of what may stand there: sub-commands, or the options after a
# dash; nothing where an option's value or a positional argument goes.
__P_candidates() {
  emulate -L zsh
  local -a args
  args=("$@")
  local last=$#args cur=$args[-1] cmdpath=ROOT word i walking=1 options=1 expect_value=0
  for (( i = 2; i < last; i++ )); do
    word=$args[i]
    if (( expect_value )); then
      expect_value=0
      continue
    fi
    if (( options )) && [[ $word == -?* ]]; then
      if [[ $word == -- ]]; then
        options=0
        walking=0
      elif [[ $word != *=* ]] && (( ${${=__P_value_options[$cmdpath]}[(Ie)$word]} )); then
        expect_value=1
      fi
      continue
    fi
    if (( walking )) && (( ${${=__P_command_names[$cmdpath]}[(Ie)$word]} )); then
      cmdpath="$cmdpath $word"
    else
      walking=0
    fi
  done
  (( expect_value )) && return 0
  if (( options )) && [[ $cur == -* ]]; then
    [[ -n $__P_options[$cmdpath] ]] && print -r -- $__P_options[$cmdpath]
  elif (( walking )); then
    [[ -n $__P_commands[$cmdpath] ]] && print -r -- $__P_commands[$cmdpath]
  fi
  return 0
}

_P() {
  local -a candidates
  candidates=(${(f)"$(__P_candidates "${(@)words[1,CURRENT]}")"})
  if (( $#candidates )); then
    _describe -t ROOT-words ROOT candidates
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
  std::string commands, command_names, options, value_options;
  for (const auto& row : rows) {
    // zsh reads the array body as alternating keys and values, so each key needs exactly one
    // value; an empty list still yields $'' or '' and keeps the pairs in step.
    std::string key = "  " + completion::ShellQuote(row.path) + " ";
    std::string value_names;
    for (const auto& name : row.value_options)
      value_names += (value_names.empty() ? "" : " ") + name;
    commands += key + EntryLines(row.commands) + "\n";
    command_names += key + completion::ShellQuote(Names(row.commands)) + "\n";
    options += key + EntryLines(row.options) + "\n";
    value_options += key + completion::ShellQuote(value_names) + "\n";
  }
  std::string functions = completion::Replace(kFunctions, "__P_", "__" + prefix + "_");
  // Renames the completion function in its definition, in the funcstack test and in the compdef
  // call alike; these must agree for both ways of loading to work.
  functions = completion::Replace(functions, "_P", "_" + prefix);
  functions = completion::Replace(functions, "ROOT", completion::ShellQuote(root.Name()));
  std::string p = "__" + prefix;
  // compinit looks for #compdef on the first line of a file in $fpath, so nothing may be written
  // ahead of it.
  std::string script = "#compdef " + root.Name() + "\n";
  script += "# zsh completion for " + root.Name() +
            "; load it with: source FILE (after compinit), or save it as _" + prefix +
            " in a directory of $fpath\n\n";
  // -g matters when the file is autoloaded: its body then runs as a function, and the arrays would
  // otherwise vanish when that first call ends.
  script += "typeset -gA " + p + "_commands " + p + "_command_names " + p + "_options " + p +
            "_value_options\n";
  script += p + "_commands=(\n" + commands + ")\n";
  script += p + "_command_names=(\n" + command_names + ")\n";
  script += p + "_options=(\n" + options + ")\n";
  script += p + "_value_options=(\n" + value_options + ")\n";
  script += functions;
  return script;
}

}  // namespace vrex::cli
