#pragma once
// The nine option kinds of catalog commands. An option object is both the option's description
// and the only store of its parsed value: the command-line parser writes through GetValuePtr(),
// request building reads GetValue().
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/sets.h"

namespace vrex::protocol {

enum class FlagKind {
  kBool,
  kInt32,
  kUint32,
  kString,
  kCount,
  kStringMultiple,
  kStringChoice,
  kInt32Range,
  kUint32Range,
};

// The kind's type name ("FlagBool", "FlagInt32Range", ...), for messages and tests.
std::string_view FlagKindName(FlagKind kind);

// Common part of every option kind. Tell kinds apart by GetKind() (or dynamic_cast).
class Flag {
 public:
  virtual ~Flag() = default;
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  const std::string& GetHelpMessage() const { return helpMessage_; }
  const std::string& GetLongFlag() const { return longFlag_; }
  // The levels allowed to use the option; nullptr when the option has no level set (only a
  // defective catalog, which the integrity check rejects).
  const SetUint8* GetRequiredLevels() const {
    return requiredLevels_ ? &*requiredLevels_ : nullptr;
  }
  const std::string& GetShortFlag() const { return shortFlag_; }
  virtual FlagKind GetKind() const = 0;

  // True when the option's level set exists and contains `level`.
  bool AllowsLevel(uint8_t level) const {
    return requiredLevels_ && requiredLevels_->Contains(level);
  }

 protected:
  Flag(std::string longFlag, std::string shortFlag, std::string helpMessage,
       std::optional<SetUint8> requiredLevels)
      : longFlag_(std::move(longFlag)),
        shortFlag_(std::move(shortFlag)),
        helpMessage_(std::move(helpMessage)),
        requiredLevels_(std::move(requiredLevels)) {}

 private:
  std::string longFlag_;
  std::string shortFlag_;  // one letter, or empty for none
  std::string helpMessage_;
  std::optional<SetUint8> requiredLevels_;
};

// Default and value of type T. The value starts as T's zero value; the parser stores the default
// into it when it registers the option.
template <typename T>
class ValueFlag : public Flag {
 public:
  using ValueType = T;

  const T& GetDefaultValue() const { return defaultValue_; }
  const T& GetValue() const { return value_; }
  T* GetValuePtr() { return &value_; }
  void SetValue(T value) { value_ = std::move(value); }  // no validation

 protected:
  ValueFlag(std::string longFlag, std::string shortFlag, std::string helpMessage,
            std::optional<SetUint8> requiredLevels, T defaultValue)
      : Flag(std::move(longFlag), std::move(shortFlag), std::move(helpMessage),
             std::move(requiredLevels)),
        defaultValue_(std::move(defaultValue)) {}

 private:
  T defaultValue_;
  T value_{};
};

// Constructor arguments of every kind: long name, one-letter name ("" for none), help text,
// levels, default, then the kind's extras.
template <typename T, FlagKind K>
class PlainFlag final : public ValueFlag<T> {
 public:
  PlainFlag(std::string longFlag, std::string shortFlag, std::string helpMessage,
            std::optional<SetUint8> requiredLevels, T defaultValue)
      : ValueFlag<T>(std::move(longFlag), std::move(shortFlag), std::move(helpMessage),
                     std::move(requiredLevels), std::move(defaultValue)) {}
  FlagKind GetKind() const override { return K; }
};

using FlagBool = PlainFlag<bool, FlagKind::kBool>;
using FlagInt32 = PlainFlag<int32_t, FlagKind::kInt32>;
using FlagUint32 = PlainFlag<uint32_t, FlagKind::kUint32>;
using FlagString = PlainFlag<std::string, FlagKind::kString>;
using FlagStringMultiple = PlainFlag<std::vector<std::string>, FlagKind::kStringMultiple>;

// A repeated switch (-v, -vv, ...). Each allowed count maps to the levels that may send exactly
// that count; a count without an entry is allowed to no level.
class FlagCount final : public ValueFlag<int64_t> {
 public:
  using CountLevels = std::map<int64_t, SetUint8>;

  FlagCount(std::string longFlag, std::string shortFlag, std::string helpMessage,
            std::optional<SetUint8> requiredLevels, int64_t defaultValue,
            CountLevels countRequiredLevels)
      : ValueFlag(std::move(longFlag), std::move(shortFlag), std::move(helpMessage),
                  std::move(requiredLevels), defaultValue),
        countRequiredLevels_(std::move(countRequiredLevels)) {}
  FlagKind GetKind() const override { return FlagKind::kCount; }

  const CountLevels& GetCountRequiredLevels() const { return countRequiredLevels_; }
  // True when `count` has an entry whose level set contains `level`.
  bool CountAllowed(int64_t count, uint8_t level) const;

 private:
  CountLevels countRequiredLevels_;
};

// A text that must be one of a fixed set of choices (exact, case-sensitive).
class FlagStringChoice final : public ValueFlag<std::string> {
 public:
  FlagStringChoice(std::string longFlag, std::string shortFlag, std::string helpMessage,
                   std::optional<SetUint8> requiredLevels, std::string defaultValue,
                   SetString choices)
      : ValueFlag(std::move(longFlag), std::move(shortFlag), std::move(helpMessage),
                  std::move(requiredLevels), std::move(defaultValue)),
        choices_(std::move(choices)) {}
  FlagKind GetKind() const override { return FlagKind::kStringChoice; }

  const SetString& GetChoices() const { return choices_; }
  bool Check() const { return CheckWithValue(GetValue()); }
  bool CheckWithValue(std::string_view value) const { return choices_.Contains(value); }

 private:
  SetString choices_;
};

// A number with inclusive bounds; the bounds are tested when the request is built.
template <typename T, FlagKind K>
class RangeFlag final : public ValueFlag<T> {
 public:
  RangeFlag(std::string longFlag, std::string shortFlag, std::string helpMessage,
            std::optional<SetUint8> requiredLevels, T defaultValue, T min, T max)
      : ValueFlag<T>(std::move(longFlag), std::move(shortFlag), std::move(helpMessage),
                     std::move(requiredLevels), defaultValue),
        min_(min),
        max_(max) {}
  FlagKind GetKind() const override { return K; }

  T GetMin() const { return min_; }
  T GetMax() const { return max_; }
  bool Check() const { return CheckWithValue(this->GetValue()); }
  bool CheckWithValue(T value) const { return min_ <= value && value <= max_; }

 private:
  T min_;
  T max_;
};

using FlagInt32Range = RangeFlag<int32_t, FlagKind::kInt32Range>;
using FlagUint32Range = RangeFlag<uint32_t, FlagKind::kUint32Range>;

}  // namespace vrex::protocol
