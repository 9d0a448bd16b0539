/*
 * Builds a bash completion script as one string: three associative arrays keyed by command path,
 * then a fixed shell template with its placeholders filled in. The command table supplies a row
 * per command, and each row becomes one entry in every array. When the user asks for completion,
 * the shell code walks the typed words through these arrays to find the command reached, prints
 * its sub-commands or options, and keeps those that start with the current word.
 */
#include <string>

#include "client/cli/completion.h"
#include "client/cli/completion_table.h"

namespace vrex::cli {
namespace {

// The shell side splits these lists at blanks, so a word must not hold any; the table drops names
// that do.
std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The walk over the words typed so far, and the glue to the shell's completion.
constexpr const char* kFunctions = R"BASH(
# __P_candidates WORD...: the words of the line up to the one being completed (the last one).
# Prints what may stand there, one per line: sub-commands, or the options after a dash; nothing
# where an option's value or a positional argument goes.
__P_candidates() {
  local IFS=$' \t\n'
  local -a words=("$@") list
  local last=$(( ${#words[@]} - 1 ))
  local cur=${words[last]} path=ROOT word i walking=1 options=1 expect_value=0
  for (( i = 1; i < last; i++ )); do
    word=${words[i]}
    if (( expect_value )); then
      expect_value=0
      continue
    fi
    if (( options )) && [[ $word == -?* ]]; then
      if [[ $word == -- ]]; then
        options=0
        walking=0
      elif [[ $word != *=* ]] && __P_is_in "$word" "${__P_value_options[$path]}"; then
        expect_value=1
      fi
      continue
    fi
    if (( walking )) && __P_is_in "$word" "${__P_commands[$path]}"; then
      path="$path $word"
    else
      walking=0
    fi
  done
  (( expect_value )) && return 0
  if (( options )) && [[ $cur == -* ]]; then
    read -ra list <<< "${__P_options[$path]}"
  elif (( walking )); then
    read -ra list <<< "${__P_commands[$path]}"
  fi
  (( ${#list[@]} )) && printf '%s\n' "${list[@]}"
  return 0
}

# __P_is_in WORD LIST: whether WORD is one of the blank-separated LIST.
__P_is_in() {
  local item
  for item in $2; do
    [[ $item == "$1" ]] && return 0
  done
  return 1
}

_P() {
  local cur words cword candidate
  if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
    _get_comp_words_by_ref -n =: cur words cword
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
  fi
  COMPREPLY=()
  while IFS= read -r candidate; do
    [[ $candidate == "$cur"* ]] && COMPREPLY+=("$candidate")
  done < <(__P_candidates "${words[@]:0:cword+1}")
}

complete -o default -F _P ROOT
)BASH";

}  // namespace

std::string BashCompletionScript(Command& root) {
  const std::string prefix = completion::Identifier(root.Name());
  auto rows = completion::Table(root);
  std::string commands, options, value_options;
  for (const auto& row : rows) {
    std::vector<std::string> names, option_names;
    for (const auto& [name, description] : row.commands) names.push_back(name);
    for (const auto& [name, help] : row.options) option_names.push_back(name);
    // Quoting keeps a path with blanks one subscript: the row of app ls opens with ['app ls']=,
    // the same text the shell walk builds by appending a blank and the word to its path.
    std::string key = "  [" + completion::ShellQuote(row.path) + "]=";
    commands += key + completion::ShellQuote(Joined(names)) + "\n";
    options += key + completion::ShellQuote(Joined(option_names)) + "\n";
    value_options += key + completion::ShellQuote(Joined(row.value_options)) + "\n";
  }
  // For a root named my-app the prefix is my_app, and __P_candidates becomes __my_app_candidates.
  // Only the template goes through these replacements; the arrays are joined on afterwards, so a
  // name in them that looks like a placeholder stays as it is.
  std::string functions = completion::Replace(kFunctions, "__P_", "__" + prefix + "_");
  functions = completion::Replace(functions, "_P()", "_" + prefix + "()");
  functions = completion::Replace(functions, "-F _P ROOT",
                                  "-F _" + prefix + " " + completion::ShellQuote(root.Name()));
  // The walk has to start from the key of the root's row, or its lookups would find nothing.
  functions =
      completion::Replace(functions, "path=ROOT", "path=" + completion::ShellQuote(root.Name()));
  std::string script = "# bash completion for " + root.Name() + "; load it with: source FILE\n\n";
  // -g makes the arrays global even when the script is sourced inside a function; completion reads
  // them long after that function has returned.
  script += "declare -gA __" + prefix + "_commands=(\n" + commands + ")\n";
  script += "declare -gA __" + prefix + "_options=(\n" + options + ")\n";
  script += "declare -gA __" + prefix + "_value_options=(\n" + value_options + ")\n";
  script += functions;
  return script;
}

}  // namespace vrex::cli
