#pragma once
// The value kinds an option can have. Every kind writes into storage its caller owns (the
// catalog's option objects own their values), and stores the default there when it is made.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

namespace vrex::cli {

class Value {
 public:
  virtual ~Value() = default;

  // Parses `text` into the target. The error is the reason alone ("parsing \"x\": invalid
  // syntax"); the caller names the option.
  virtual Status Set(std::string_view text) = 0;
  // Switches and counts may stand without a value: this is what they mean then.
  virtual bool TakesValue() const { return true; }
  virtual void SetImplicit() {}

  // Shown after the option's name in the listing ("string", "int32", ...); empty for switches.
  virtual std::string_view TypeName() const = 0;
  // The default as the listing shows it, and whether it is the zero value (then not shown).
  virtual std::string DefaultText() const = 0;
  virtual bool DefaultIsZero() const = 0;
};

std::unique_ptr<Value> MakeBoolValue(bool* target, bool default_value);
std::unique_ptr<Value> MakeInt32Value(int32_t* target, int32_t default_value);
std::unique_ptr<Value> MakeUint32Value(uint32_t* target, uint32_t default_value);
std::unique_ptr<Value> MakeStringValue(std::string* target, std::string default_value);
// Each occurrence is split as one comma-separated record; the first occurrence replaces the
// default, later ones append.
std::unique_ptr<Value> MakeStringListValue(std::vector<std::string>* target,
                                           std::vector<std::string> default_value);
// Starts at 0; each occurrence without a value adds one, an explicit number sets the count.
std::unique_ptr<Value> MakeCountValue(int64_t* target);

// `text` as a double-quoted literal with backslash escapes, the way messages show user input.
std::string QuoteText(std::string_view text);

}  // namespace vrex::cli
