/*
 * Writes a fish script made of lookup functions generated from the command tree and a fixed
 * function that walks the typed words. Each lookup is a switch over a command path, or over a path
 * and an option, that prints its entries line by line. The walk uses them to follow sub-commands
 * and skip option values, then prints the candidates for the cursor. The script turns off fish's
 * own file completion for the program, so the walk itself adds file names where they belong.
 */
#include <string>

#include "client/cli/completion.h"
#include "client/cli/completion_table.h"

namespace vrex::cli {
namespace {

// `text` in fish's single quotes (only \ and ' are special there).
std::string FishQuote(const std::string& text) {
  // A backslash goes before each quote or backslash, so it's becomes 'it\'s'.
  std::string out = "'";
  for (char c : completion::OneLine(text)) {
    if (c == '\\' || c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  return out + "'";
}

// One `case` of a lookup function: its words, or "name<TAB>description" lines.
std::string Case(const std::string& key, const std::string& body) {
  // The key is quoted here, but body is pasted in as fish code, so callers must quote any text
  // inside it.
  return "        case " + FishQuote(key) + "\n            " + body + "\n";
}

std::string Lookup(const std::string& name, const std::string& cases) {
  // A key without a case prints nothing, and the walk reads that as an empty list. This is why
  // options without choices or a pattern need no entry.
  return "function " + name + "\n    switch $argv[1]\n" + cases + "    end\nend\n\n";
}

std::string Entries(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Without arguments printf would still print its format once, giving a candidate with an empty
  // name, so an empty list becomes a command that prints nothing.
  if (entries.empty()) return "true";
  // The doubled backslashes leave \t and \n for fish's printf to interpret. It repeats the format
  // for each pair of arguments, so one call prints all entries: 'push' 'Upload' gives push, a tab,
  // Upload. Fish inserts the part before the tab and shows the rest as the description.
  std::string out = "printf '%s\\t%s\\n'";
  for (const auto& [name, description] : entries) {
    out += " " + FishQuote(name) + " " + FishQuote(description);
  }
  return out;
}

std::string Words(const std::vector<std::string>& words) {
  if (words.empty()) return "true";
  // One word per line, which fish's command substitution splits back into a list, so a word with a
  // blank in it stays whole.
  std::string out = "printf '%s\\n'";
  for (const auto& word : words) out += " " + FishQuote(word);
  return out;
}

// The walk over the words typed so far.
constexpr const char* kFunctions =
    R"FISH(# __P_complete: what may stand at the cursor, as "word<TAB>description" lines: sub-commands
# (after "help" too), the options after a dash, an option's choices or the files of its pattern,
# and file names where anything else goes.
function __P_complete
    set -l words (commandline -opc)
    set -l cur (commandline -ct)
    set -l cmdpath ROOT
    set -l walking 1
    set -l options 1
    set -l help 0
    set -l value_of
    for word in $words[2..-1]
        if test -n "$value_of"
            set value_of
            continue
        end
        if test $options = 1; and string match -q -- '-?*' $word
            if test $word = --
                set options 0
                set walking 0
            else if not string match -q -- '*=*' $word; and contains -- $word (__P_value_options $cmdpath)
                set value_of $word
            end
            continue
        end
        if test $walking = 1 -a $help = 0 -a "$cmdpath" = ROOT -a "$word" = help; and contains -- help (__P_command_names $cmdpath)
            set help 1 # the words after it name a command from the root down
        else if test $walking = 1; and contains -- $word (__P_command_names $cmdpath)
            set cmdpath "$cmdpath $word"
        else
            set walking 0
        end
    end
    if test -n "$value_of"
        set -l choices (__P_value_choices "$cmdpath $value_of")
        set -l pattern (__P_value_files "$cmdpath $value_of")
        if set -q choices[1]
            printf '%s\n' $choices
        else if test -n "$pattern"
            # Folders, and the files of the pattern ("*.py").
            set -l suffix (string escape --style=regex -- (string replace -r '^\*' '' -- $pattern))
            __fish_complete_path "$cur" | string match -r -- "^[^\t]*(?:/|$suffix)(?:\t.*)?\$"
        else
            __fish_complete_path "$cur"
        end
    else if test $options = 1 -a $help = 0; and string match -q -- '-*' "$cur"
        __P_options $cmdpath
    else
        set -l commands
        test $walking = 1; and set commands (__P_commands $cmdpath)
        if test $help = 1
            string match -v -r '^help\t' -- $commands
        else if set -q commands[1]
            printf '%s\n' $commands
        else
            __fish_complete_path "$cur"
        end
    end
end

complete -c ROOT -e
complete -c ROOT -f -a '(__P_complete)'
)FISH";

}  // namespace

std::string FishCompletionScript(Command& root) {
  const std::string prefix = completion::Identifier(root.Name());
  auto rows = completion::Table(root);
  std::string commands, command_names, options, value_options, value_choices, value_files;
  for (const auto& row : rows) {
    std::vector<std::string> names;
    for (const auto& [name, description] : row.commands) names.push_back(name);
    commands += Case(row.path, Entries(row.commands));
    // The same commands again without descriptions: the walk compares typed words with whole
    // entries through contains, and an entry with a tab and description would never match.
    command_names += Case(row.path, Words(names));
    options += Case(row.path, Entries(row.options));
    value_options += Case(row.path, Words(row.value_options));
    for (const auto& value : row.values) {
      // The walk builds the same key from its path and the option as typed, for example "vrex push
      // --format".
      std::string key = row.path + " " + value.option;
      // If an option has both choices and a pattern, both are written, but the walk offers the
      // choices and looks at the pattern only when there are none.
      if (!value.choices.empty()) value_choices += Case(key, Words(value.choices));
      if (!value.file_pattern.empty()) {
        value_files += Case(key, "echo " + FishQuote(value.file_pattern));
      }
    }
  }
  // The lookup names below must agree with the calls in the fixed functions, where __P_ is
  // replaced by this prefix and an underscore.
  std::string p = "__" + prefix;
  std::string script = "# fish completion for " + root.Name() + "; save it as " + root.Name() +
                       ".fish in a vendor_completions.d or completions folder, or: source FILE\n\n";
  script += Lookup(p + "_commands", commands);
  script += Lookup(p + "_command_names", command_names);
  script += Lookup(p + "_options", options);
  script += Lookup(p + "_value_options", value_options);
  script += Lookup(p + "_value_choices", value_choices);
  script += Lookup(p + "_value_files", value_files);
  std::string functions = completion::Replace(kFunctions, "__P_", p + "_");
  // Besides the program name in the complete lines, this sets where the walk's path starts, so
  // row.path must begin with the same name. The tables are already in script and are not touched
  // by the replacement.
  functions = completion::Replace(functions, "ROOT", FishQuote(root.Name()));
  script += functions;
  return script;
}

}  // namespace vrex::cli
