#pragma once
// The options of one command: registration bound to caller-owned storage, lookup, and the
// GNU-style parse of a command line (--name value, --name=value, -n value, -nvalue, -abc,
// switches with =true/=false, repeated counts, options mixed with arguments, "--" ends options).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/cli/value.h"

namespace vrex::cli {

struct Option {
  std::string long_name;
  char short_name = 0;  // 0: none
  // The one-letter name as registered, for the check of the finished tree (CheckCommandTree),
  // which tells a malformed one ("ab") from a good one.
  std::string short_text;
  std::string help;
  std::unique_ptr<Value> value;
  bool changed = false;  // given on the command line
  bool hidden = false;   // parsed, but left out of help and usage texts
  // For the completion scripts: the values the option takes, or the pattern of the file names
  // its value names ("*.py"); with neither, any word (the shell offers file names).
  std::vector<std::string> value_choices;
  std::string value_file_pattern;
};

class OptionSet {
 public:
  // Registration stores the default into *target (a count stores 0). `short_name` is one
  // character or empty. A duplicate or malformed name is a defect of the built-in data, which the
  // check of the finished tree reports (CheckCommandTree, tree_check.h). Each gives the option it
  // added, for the settings of the completion scripts and for hiding it
  // (`set.AddBool(...).hidden = true`).
  Option& AddBool(bool* target, std::string_view long_name, std::string_view short_name,
                  bool default_value, std::string_view help);
  Option& AddInt32(int32_t* target, std::string_view long_name, std::string_view short_name,
                   int32_t default_value, std::string_view help);
  Option& AddUint32(uint32_t* target, std::string_view long_name, std::string_view short_name,
                    uint32_t default_value, std::string_view help);
  Option& AddString(std::string* target, std::string_view long_name, std::string_view short_name,
                    std::string default_value, std::string_view help);
  Option& AddStringList(std::vector<std::string>* target, std::string_view long_name,
                        std::string_view short_name, std::vector<std::string> default_value,
                        std::string_view help);
  Option& AddCount(int64_t* target, std::string_view long_name, std::string_view short_name,
                   std::string_view help);

  const Option* Find(std::string_view long_name) const;
  Option* Find(std::string_view long_name);
  const Option* FindShort(char short_name) const;
  bool Changed(std::string_view long_name) const;
  bool Empty() const { return options_.empty(); }
  // In the order of registration.
  const std::vector<std::unique_ptr<Option>>& Registered() const { return options_; }
  // In ascending order of long name, hidden ones included.
  std::vector<const Option*> Sorted() const;
  // The same without the hidden ones, as the listing shows them.
  std::vector<const Option*> Listed() const;

  // Parses `words`, storing every option value; gives the positional arguments in order.
  // Errors carry the parser's message ("unknown flag: --x", ...).
  Result<std::vector<std::string>> Parse(const std::vector<std::string>& words);
  // The option the last Parse stopped at because no option here has its name, as "--name" or
  // "-n" (the letter alone, also from a cluster like -an); empty when it stopped for another
  // reason or did not stop.
  const std::string& UnknownOption() const { return unknown_option_; }

  // Number of words (1 or 2) that the option word words[i] spans, judged by the names known
  // here; an unknown option is taken to stand alone. For finding command words between options.
  size_t WordsSpanned(const std::vector<std::string>& words, size_t i) const;

 private:
  Option& Add(std::string_view long_name, std::string_view short_name, std::string_view help,
              std::unique_ptr<Value> value);
  Option* FindShortMutable(char short_name);
  Status Store(Option& option, std::string_view text);
  Status ParseLong(const std::vector<std::string>& words, size_t& i);
  Status ParseShorts(const std::vector<std::string>& words, size_t& i);

  std::vector<std::unique_ptr<Option>> options_;
  std::string unknown_option_;
};

}  // namespace vrex::cli
