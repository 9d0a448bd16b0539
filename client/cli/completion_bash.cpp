/*
 * Writes a bash script made of two parts: associative arrays generated from the command tree, and
 * a fixed set of shell functions that read them. At completion time the functions walk the typed
 * words, growing a path such as "vrex dataset", and use that path as the key into the arrays. The
 * result goes through two global variables, one for words and one for a file pattern, to the
 * function registered with complete. Array names and keys made here must therefore match what the
 * shell code looks up.
 */
#include <string>

#include "client/cli/completion.h"
#include "client/cli/completion_table.h"

namespace vrex::cli {
namespace {

// The walk over the words typed so far, and the glue to the shell's completion.
constexpr const char* kFunctions = R"BASH(
# __P_complete WORD...: the words of the line up to the one being completed (the last one).
# Sets __P_words to what may stand there: sub-commands (after "help" too), the options after a
# dash, an option's choices; and __P_files to the pattern of the file names that go there, if
# any. Both stay empty where any word goes.
__P_complete() {
  local IFS=$' \t\n'
  local -a words=("$@")
  local last=$(( ${#words[@]} - 1 ))
  local cur=${words[last]} path=ROOT word i walking=1 options=1 help=0 value_of=""
  __P_words=()
  __P_files=""
  for (( i = 1; i < last; i++ )); do
    word=${words[i]}
    if [[ -n $value_of ]]; then
      value_of=""
      continue
    fi
    if (( options )) && [[ $word == -?* ]]; then
      if [[ $word == -- ]]; then
        options=0
        walking=0
      elif [[ $word != *=* ]] && __P_is_in "$word" "${__P_value_options[$path]}"; then
        value_of=$word
      fi
      continue
    fi
    if (( walking && !help )) && [[ $path == ROOT && $word == help ]] &&
      __P_is_in help "${__P_commands[$path]}"; then
      help=1  # the words after it name a command from the root down
    elif (( walking )) && __P_is_in "$word" "${__P_commands[$path]}"; then
      path="$path $word"
    else
      walking=0
    fi
  done
  if [[ -n $value_of ]]; then
    read -ra __P_words <<< "${__P_value_choices["$path $value_of"]}"
    __P_files=${__P_value_files["$path $value_of"]}
  elif (( options && !help )) && [[ $cur == -* ]]; then
    read -ra __P_words <<< "${__P_options[$path]}"
  elif (( walking )); then
    read -ra __P_words <<< "${__P_commands[$path]}"
  fi
  if (( help )); then
    for i in "${!__P_words[@]}"; do
      [[ ${__P_words[i]} == help ]] && unset '__P_words[i]'
    done
  fi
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
  local -a files
  if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
    _get_comp_words_by_ref -n =: cur words cword
  else
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}
  fi
  COMPREPLY=()
  __P_complete "${words[@]:0:cword+1}"
  for candidate in "${__P_words[@]}"; do
    [[ -n $candidate && $candidate == "$cur"* ]] && COMPREPLY+=("$candidate")
  done
  if [[ -n $__P_files ]]; then
    # Folders, and the files of the pattern.
    compopt -o filenames 2>/dev/null
    mapfile -t files < <(compgen -d -- "$cur"; compgen -f -X "!$__P_files" -- "$cur")
    COMPREPLY+=("${files[@]}")
  fi
}

complete -o default -F _P ROOT
)BASH";

}  // namespace

std::string BashCompletionScript(Command& root) {
  const std::string prefix = completion::Identifier(root.Name());
  auto rows = completion::Table(root);
  // Each string collects the body of one array, one line per entry, and is wrapped in its
  // declaration further down.
  std::string commands, options, value_options, value_choices, value_files;
  for (const auto& row : rows) {
    std::vector<std::string> names, option_names;
    for (const auto& [name, description] : row.commands) names.push_back(name);
    for (const auto& [name, help] : row.options) option_names.push_back(name);
    // The shell walk starts at the root's name and adds a blank and the word for each sub-command,
    // so row.path has to be spelled the same way to be found.
    std::string key = "  [" + completion::ShellQuote(row.path) + "]=";
    // The shell code splits these lists at blanks, so a name or choice that contains a blank would
    // be offered as two candidates.
    commands += key + completion::ShellQuote(completion::Joined(names)) + "\n";
    options += key + completion::ShellQuote(completion::Joined(option_names)) + "\n";
    value_options += key + completion::ShellQuote(completion::Joined(row.value_options)) + "\n";
    for (const auto& value : row.values) {
      // The walk looks a value up by path and option as typed: after "vrex push --format" the key
      // is "vrex push --format". One option can thus have different values under different
      // commands.
      std::string value_key = "  [" + completion::ShellQuote(row.path + " " + value.option) + "]=";
      if (!value.choices.empty()) {
        value_choices +=
            value_key + completion::ShellQuote(completion::Joined(value.choices)) + "\n";
      }
      // With neither choices nor a pattern the option gets no entry here. The lookups then give
      // empty strings, no candidate is added, and "complete -o default" falls back to the shell's
      // file names.
      if (!value.file_pattern.empty()) {
        value_files += value_key + completion::ShellQuote(value.file_pattern) + "\n";
      }
    }
  }
  // Placeholders are replaced in the fixed functions alone, before the tables are joined on, so a
  // command or choice that happens to contain a placeholder's text stays as it is. With the prefix
  // vrex, __P_commands becomes __vrex_commands, the name declared below.
  std::string functions = completion::Replace(kFunctions, "__P_", "__" + prefix + "_");
  // The parentheses limit this to the definition of the main function; its other mention, in the
  // complete line, is handled next together with the program name.
  functions = completion::Replace(functions, "_P()", "_" + prefix + "()");
  functions = completion::Replace(functions, "-F _P ROOT",
                                  "-F _" + prefix + " " + completion::ShellQuote(root.Name()));
  functions =
      completion::Replace(functions, "path=ROOT", "path=" + completion::ShellQuote(root.Name()));
  functions = completion::Replace(functions, "$path == ROOT",
                                  "$path == " + completion::ShellQuote(root.Name()));
  std::string p = "__" + prefix;
  std::string script = "# bash completion for " + root.Name() + "; load it with: source FILE\n\n";
  // The -g makes the arrays global even when the script is sourced inside a function. Without it
  // they would be local there and gone by the time a completion runs.
  script += "declare -gA " + p + "_commands=(\n" + commands + ")\n";
  script += "declare -gA " + p + "_options=(\n" + options + ")\n";
  script += "declare -gA " + p + "_value_options=(\n" + value_options + ")\n";
  script += "declare -gA " + p + "_value_choices=(\n" + value_choices + ")\n";
  script += "declare -gA " + p + "_value_files=(\n" + value_files + ")\n";
  // These two carry the walk's result to the main function, and the walk clears both at its start.
  script += "declare -ga " + p + "_words=()\n";
  script += "declare -g " + p + "_files=\n";
  script += functions;
  return script;
}

}  // namespace vrex::cli
