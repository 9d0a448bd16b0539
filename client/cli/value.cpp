/*
 * Implements the value kinds behind the Value interface, each writing through a pointer to the
 * caller's storage. The factories at the end build them, and the constructors store the default at
 * once, so the target must be alive then and for as long as values are set. Set parses the
 * complete text before it touches the target, so refused text leaves the old value in place.
 * Defaults that can vary are kept as separate copies, because the listing may be asked for them
 * after the target has changed.
 */
#include "client/cli/value.h"

#include <charconv>
#include <limits>

#include "client/cli/csv.h"

namespace vrex::cli {
namespace {

Error Syntax(std::string_view text) {
  return Error("parsing " + QuoteText(text) + ": invalid syntax");
}
Error Range(std::string_view text) {
  return Error("parsing " + QuoteText(text) + ": value out of range");
}

// Decimal only, optional sign for signed types; anything else, blanks included, is a syntax error.
template <typename T>
Result<T> ParseNumber(std::string_view text) {
  // Only this view loses the sign; `text` stays whole so that errors quote what was given.
  std::string_view digits = text;
  bool negative = false;
  // Unsigned types skip this step, so both "-1" and "+1" fail the digit test below as syntax
  // errors.
  if constexpr (std::numeric_limits<T>::is_signed) {
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
      negative = digits[0] == '-';
      digits.remove_prefix(1);
    }
  }
  // Catches the empty text and also a sign with nothing after it.
  if (digits.empty()) return Syntax(text);
  // from_chars would stop at the first non-digit and accept "12" from "12abc". Testing first also
  // means that an overlong number with a stray letter is a syntax error, not a range error.
  for (char c : digits) {
    if (c < '0' || c > '9') return Syntax(text);
  }
  // Read the magnitude wide, then check it against T's range.
  unsigned long long magnitude = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // Too large even for unsigned long long, hence for every T used here.
  if (ec == std::errc::result_out_of_range) return Range(text);
  if (ec != std::errc() || end != digits.data() + digits.size()) return Syntax(text);
  if constexpr (std::numeric_limits<T>::is_signed) {
    using U = std::make_unsigned_t<T>;
    // The negative side reaches one further than the positive: for int32_t, 2147483647 is the
    // largest positive magnitude and 2147483648 the largest negative one.
    auto max_magnitude = static_cast<unsigned long long>(std::numeric_limits<T>::max());
    if (negative) {
      if (magnitude > max_magnitude + 1) return Range(text);
      // Negating in the unsigned type avoids signed overflow at the minimum: for int32_t, 0 -
      // 2147483648 wraps to 2147483648, which converts to -2147483648.
      return static_cast<T>(static_cast<U>(0) - static_cast<U>(magnitude));
    }
    if (magnitude > max_magnitude) return Range(text);
    return static_cast<T>(magnitude);
  } else {
    if (magnitude > std::numeric_limits<T>::max()) return Range(text);
    return static_cast<T>(magnitude);
  }
}

class BoolValue final : public Value {
 public:
  BoolValue(bool* target, bool def) : target_(target), default_(def) { *target_ = def; }
  Status Set(std::string_view text) override {
    // Only these exact spellings count; "yes" or "tRUE" is a syntax error.
    for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
      if (text == t) {
        *target_ = true;
        return Ok();
      }
    }
    for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
      if (text == f) {
        *target_ = false;
        return Ok();
      }
    }
    return Syntax(text);
  }
  // Tells the parser not to take the next word; a value must be attached with '='.
  bool TakesValue() const override { return false; }
  // Sets true whatever the default is, so a switch that defaults to true is turned off only by an
  // explicit false value.
  void SetImplicit() override { *target_ = true; }
  std::string_view TypeName() const override { return ""; }
  std::string DefaultText() const override { return default_ ? "true" : "false"; }
  bool DefaultIsZero() const override { return !default_; }

 private:
  bool* target_;
  bool default_;
};

// `type_` is a view and copies nothing, so the name must outlive the object; the factories pass
// string literals.
template <typename T>
class NumberValue final : public Value {
 public:
  NumberValue(T* target, T def, std::string_view type)
      : target_(target), default_(def), type_(type) {
    *target_ = def;
  }
  Status Set(std::string_view text) override {
    auto parsed = ParseNumber<T>(text);
    if (!parsed) return parsed.error();
    *target_ = *parsed;
    return Ok();
  }
  std::string_view TypeName() const override { return type_; }
  std::string DefaultText() const override { return std::to_string(default_); }
  bool DefaultIsZero() const override { return default_ == 0; }

 private:
  T* target_;
  T default_;
  std::string_view type_;
};

class StringValue final : public Value {
 public:
  StringValue(std::string* target, std::string def) : target_(target), default_(std::move(def)) {
    *target_ = default_;
  }
  // Any text is accepted, the empty one included, so this kind never reports an error.
  Status Set(std::string_view text) override {
    target_->assign(text);
    return Ok();
  }
  std::string_view TypeName() const override { return "string"; }
  std::string DefaultText() const override { return QuoteText(default_); }
  bool DefaultIsZero() const override { return default_.empty(); }

 private:
  std::string* target_;
  std::string default_;
};

class StringListValue final : public Value {
 public:
  StringListValue(std::vector<std::string>* target, std::vector<std::string> def)
      : target_(target), default_(std::move(def)) {
    *target_ = default_;
  }
  Status Set(std::string_view text) override {
    // Splitting comes before the clear, so a malformed record leaves the list as it was.
    auto items = SplitCsvRecord(text);
    if (!items) return items.error();
    // With default {"x"}, "a,b" clears the list and stores a and b; a following "c" finds given_
    // set and gives a, b, c.
    if (!given_) target_->clear();
    given_ = true;
    target_->insert(target_->end(), items->begin(), items->end());
    return Ok();
  }
  std::string_view TypeName() const override { return "strings"; }
  std::string DefaultText() const override { return "[" + JoinCsvRecord(default_) + "]"; }
  bool DefaultIsZero() const override { return default_.empty(); }

 private:
  std::vector<std::string>* target_;
  std::vector<std::string> default_;
  // Never reset, so a second parse with the same object appends to the first one's items.
  bool given_ = false;
};

class CountValue final : public Value {
 public:
  explicit CountValue(int64_t* target) : target_(target) { *target_ = 0; }
  Status Set(std::string_view text) override {
    // The number replaces the count instead of adding to it, and the signed type admits a negative
    // one.
    auto parsed = ParseNumber<int64_t>(text);
    if (!parsed) return parsed.error();
    *target_ = *parsed;
    return Ok();
  }
  bool TakesValue() const override { return false; }
  void SetImplicit() override {
    // Stays at the maximum, since incrementing past it would be signed overflow, which is
    // undefined.
    if (*target_ < std::numeric_limits<int64_t>::max()) ++*target_;
  }
  std::string_view TypeName() const override { return "count"; }
  std::string DefaultText() const override { return "0"; }
  // A count has no configurable default, so the listing has none to show.
  bool DefaultIsZero() const override { return true; }

 private:
  int64_t* target_;
};

}  // namespace

std::unique_ptr<Value> MakeBoolValue(bool* target, bool default_value) {
  return std::make_unique<BoolValue>(target, default_value);
}
std::unique_ptr<Value> MakeInt32Value(int32_t* target, int32_t default_value) {
  return std::make_unique<NumberValue<int32_t>>(target, default_value, "int32");
}
std::unique_ptr<Value> MakeUint32Value(uint32_t* target, uint32_t default_value) {
  return std::make_unique<NumberValue<uint32_t>>(target, default_value, "uint32");
}
std::unique_ptr<Value> MakeStringValue(std::string* target, std::string default_value) {
  return std::make_unique<StringValue>(target, std::move(default_value));
}
std::unique_ptr<Value> MakeStringListValue(std::vector<std::string>* target,
                                           std::vector<std::string> default_value) {
  return std::make_unique<StringListValue>(target, std::move(default_value));
}
std::unique_ptr<Value> MakeCountValue(int64_t* target) {
  return std::make_unique<CountValue>(target);
}

std::string QuoteText(std::string_view text) {
  static const char* kHex = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, because a signed char from 0x80 up would be negative and fall under the `c < 0x20`
  // test, breaking UTF-8 text into escapes.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        // Control bytes without a short escape become two hex digits: 0x1b is written as \x1b.
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xf]);
        } else {
          out.push_back(static_cast<char>(c));  // UTF-8 passes through
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace vrex::cli
