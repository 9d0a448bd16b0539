#include "client/cli/option_set.h"

#include <algorithm>
#include <utility>

namespace vrex::cli {
namespace {

// A lone "-" is too short and stays an argument. "--" does pass, so Parse tests for it before
// choosing a parser.
bool IsOptionWord(std::string_view w) {
  return w.size() >= 2 && w[0] == '-';
}

// A one-letter name in messages: 'x', or an escape for a byte that is not printable ASCII.
std::string QuoteChar(char c) {
  // Where char is signed, a byte from 0x80 up would be negative and index outside kHex. As
  // unsigned, 0xe9 gives '\xe9'.
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x20 && u < 0x7f)
    return std::string("'") + (c == '\'' ? "\\'" : std::string(1, c)) + "'";
  static const char* kHex = "0123456789abcdef";
  return std::string("'\\x") + kHex[u >> 4] + kHex[u & 0xf] + "'";
}

}  // namespace

Option& OptionSet::Add(std::string_view long_name, std::string_view short_name,
                       std::string_view help, std::unique_ptr<Value> value) {
  auto option = std::make_unique<Option>();
  option->long_name = long_name;
  // A malformed one-letter name ("ab") gives no letter; the check of the tree reports it.
  option->short_name = short_name.size() == 1 ? short_name[0] : 0;
  option->short_text = short_name;
  option->help = help;
  option->value = std::move(value);
  options_.push_back(std::move(option));
  return *options_.back();
}

Option& OptionSet::AddBool(bool* target, std::string_view long_name, std::string_view short_name,
                           bool default_value, std::string_view help) {
  return Add(long_name, short_name, help, MakeBoolValue(target, default_value));
}
Option& OptionSet::AddInt32(int32_t* target, std::string_view long_name,
                            std::string_view short_name, int32_t default_value,
                            std::string_view help) {
  return Add(long_name, short_name, help, MakeInt32Value(target, default_value));
}
Option& OptionSet::AddUint32(uint32_t* target, std::string_view long_name,
                             std::string_view short_name, uint32_t default_value,
                             std::string_view help) {
  return Add(long_name, short_name, help, MakeUint32Value(target, default_value));
}
Option& OptionSet::AddString(std::string* target, std::string_view long_name,
                             std::string_view short_name, std::string default_value,
                             std::string_view help) {
  return Add(long_name, short_name, help, MakeStringValue(target, std::move(default_value)));
}
Option& OptionSet::AddStringList(std::vector<std::string>* target, std::string_view long_name,
                                 std::string_view short_name,
                                 std::vector<std::string> default_value, std::string_view help) {
  return Add(long_name, short_name, help, MakeStringListValue(target, std::move(default_value)));
}
Option& OptionSet::AddCount(int64_t* target, std::string_view long_name,
                            std::string_view short_name, std::string_view help) {
  return Add(long_name, short_name, help, MakeCountValue(target));
}

const Option* OptionSet::Find(std::string_view long_name) const {
  for (const auto& o : options_) {
    if (o->long_name == long_name) return o.get();
  }
  return nullptr;
}

const Option* OptionSet::FindShort(char short_name) const {
  for (const auto& o : options_) {
    // Without the zero test, a NUL byte in a word would match the first option that has no letter.
    if (o->short_name != 0 && o->short_name == short_name) return o.get();
  }
  return nullptr;
}

Option* OptionSet::Find(std::string_view long_name) {
  return const_cast<Option*>(std::as_const(*this).Find(long_name));
}
Option* OptionSet::FindShortMutable(char short_name) {
  return const_cast<Option*>(FindShort(short_name));
}

// An unknown name gives false, just like an option that was not given.
bool OptionSet::Changed(std::string_view long_name) const {
  const Option* o = Find(long_name);
  return o != nullptr && o->changed;
}

std::vector<const Option*> OptionSet::Sorted() const {
  std::vector<const Option*> out;
  for (const auto& o : options_) out.push_back(o.get());
  // Long names are unique, so the order is fully determined although std::sort is not stable.
  std::sort(out.begin(), out.end(),
            [](const Option* a, const Option* b) { return a->long_name < b->long_name; });
  return out;
}

std::vector<const Option*> OptionSet::Listed() const {
  std::vector<const Option*> out = Sorted();
  std::erase_if(out, [](const Option* o) { return o->hidden; });
  return out;
}

// Value::Set gives only the reason; the option's names and the refused text are added here.
// `changed` is set only after success.
Status OptionSet::Store(Option& option, std::string_view text) {
  Status s = option.value->Set(text);
  if (!s.ok()) {
    std::string name = option.short_name != 0
                           ? std::string("-") + option.short_name + ", --" + option.long_name
                           : "--" + option.long_name;
    return Fail("invalid argument " + QuoteText(text) + " for " + QuoteText(name) +
                " flag: " + s.error().message());
  }
  option.changed = true;
  return Ok();
}

Status OptionSet::ParseLong(const std::vector<std::string>& words, size_t& i) {
  const std::string& word = words[i++];
  std::string_view name = std::string_view(word).substr(2);
  if (name.empty() || name[0] == '-' || name[0] == '=') return Fail("bad flag syntax: " + word);
  auto eq = name.find('=');
  std::string_view key = name.substr(0, eq);
  Option* option = Find(key);
  if (option == nullptr) {
    unknown_option_ = "--" + std::string(key);
    return Fail("unknown flag: " + unknown_option_);
  }
  if (eq != std::string_view::npos) return Store(*option, name.substr(eq + 1));
  if (!option->value->TakesValue()) {
    option->value->SetImplicit();
    option->changed = true;
    return Ok();
  }
  if (i >= words.size()) return Fail("flag needs an argument: " + word);
  return Store(*option, words[i++]);
}

Status OptionSet::ParseShorts(const std::vector<std::string>& words, size_t& i) {
  std::string_view letters = std::string_view(words[i++]).substr(1);
  while (!letters.empty()) {
    char c = letters[0];
    Option* option = FindShortMutable(c);
    if (option == nullptr) {
      unknown_option_ = std::string("-") + c;
      return Fail("unknown shorthand flag: " + QuoteChar(c) + " in -" + std::string(letters));
    }
    if (letters.size() > 2 && letters[1] == '=') {  // -n=value
      return Store(*option, letters.substr(2));
    }
    if (!option->value->TakesValue()) {
      option->value->SetImplicit();
      option->changed = true;
      letters.remove_prefix(1);
      continue;
    }
    if (letters.size() > 1) return Store(*option, letters.substr(1));  // -nvalue
    if (i >= words.size()) {
      return Fail("flag needs an argument: " + QuoteChar(c) + " in -" + std::string(letters));
    }
    return Store(*option, words[i++]);
  }
  return Ok();
}

Result<std::vector<std::string>> OptionSet::Parse(const std::vector<std::string>& words) {
  std::vector<std::string> positional;
  unknown_option_.clear();
  size_t i = 0;
  while (i < words.size()) {
    const std::string& w = words[i];
    if (!IsOptionWord(w)) {
      positional.push_back(w);
      ++i;
      continue;
    }
    if (w == "--") {
      positional.insert(positional.end(), words.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        words.end());
      break;
    }
    Status s = w[1] == '-' ? ParseLong(words, i) : ParseShorts(words, i);
    if (!s.ok()) return s.error();
  }
  return positional;
}

size_t OptionSet::WordsSpanned(const std::vector<std::string>& words, size_t i) const {
  std::string_view w = words[i];
  // "--" itself has size 2 and falls to the loop, where '-' is no known letter, so it spans one
  // word.
  if (w.size() > 2 && w[1] == '-') {
    if (w.find('=') != std::string_view::npos) return 1;
    const Option* o = Find(w.substr(2));
    return o != nullptr && o->value->TakesValue() && i + 1 < words.size() ? 2 : 1;
  }
  for (size_t k = 1; k < w.size(); ++k) {
    const Option* o = FindShort(w[k]);
    // This also ends "-a=true", since '=' cannot be registered as a letter.
    if (o == nullptr) return 1;
    if (!o->value->TakesValue()) continue;
    // The first letter that takes a value decides: "-an" followed by "5" spans two words, "-an5"
    // one.
    bool inline_value = k + 1 < w.size();
    return inline_value || i + 1 >= words.size() ? 1 : 2;
  }
  return 1;
}

}  // namespace vrex::cli
