// Consistency rules of the built-in catalog, tested once at start-up. A failure is a defect of
// the data, never of the user's input.
#include <set>

#include "protocol/catalog.h"

namespace vrex::protocol {
namespace {

// `start` has to end with the opening quote, as only the closing one is added here: "invalid
// function in '" and "ps" give "invalid function in 'ps' subcommand".
std::string CommandMessage(std::string_view start, const std::string& path) {
  return std::string(start) + path + "' subcommand";
}

std::string OptionMessage(std::string_view start, std::string_view name, const std::string& path) {
  return std::string(start) + std::string(name) + "' in '" + path + "' subcommand";
}

// Levels in ascending order are exactly 0, 1, 2, ... (the empty set passes).
bool IsRunFromZero(const SetUint8& levels) {
  // The sorted members hold no repeats, so they equal their own index up to the first gap: {0, 1,
  // 3} fails at i = 2 and {1, 2} already at i = 0.
  std::vector<uint8_t> sorted = levels.GetAllAsSortedSlice();
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (sorted[i] != i) return false;
  }
  return true;
}

// Present, holds 0 and has no gap.
bool IsLevelSetValid(const SetUint8* levels) {
  // The null test comes first because the other two dereference. Contains(0) is what rejects the
  // empty set, which IsRunFromZero lets through.
  return levels != nullptr && levels->Contains(0) && IsRunFromZero(*levels);
}

// Looks at the default, not at the current value, which is still the type's zero until the parser
// registers the option. The casts rely on GetKind() matching the concrete class.
bool IsDefaultInBounds(const Flag& flag) {
  switch (flag.GetKind()) {
    case FlagKind::kInt32Range: {
      const auto& f = static_cast<const FlagInt32Range&>(flag);
      return f.CheckWithValue(f.GetDefaultValue());
    }
    case FlagKind::kUint32Range: {
      const auto& f = static_cast<const FlagUint32Range&>(flag);
      return f.CheckWithValue(f.GetDefaultValue());
    }
    case FlagKind::kStringChoice: {
      const auto& f = static_cast<const FlagStringChoice&>(flag);
      return f.CheckWithValue(f.GetDefaultValue());
    }
    default:
      return true;
  }
}

std::optional<std::string> CheckOptions(const std::string& path, const FlagMap& flags) {
  // Created anew for each command, so the same letter may serve in two different commands.
  std::set<std::string> shortFlagsSeen;
  for (const auto& [key, flag] : flags) {
    // A missing option object counts as a malformed name: it has none at all.
    if (!flag || key != flag->GetLongFlag() || flag->GetLongFlag().size() < 2 ||
        flag->GetShortFlag().size() > 1) {
      return OptionMessage("invalid long/short flag '", key, path);
    }
    // From here on `flag` is not null; the test above has returned for a missing object.
    const std::string& shortFlag = flag->GetShortFlag();
    // Options without a letter stay out of the set, or the second of them would be taken for a
    // duplicate.
    if (!shortFlag.empty() && !shortFlagsSeen.insert(shortFlag).second) {
      return OptionMessage("duplicated short flag '", shortFlag, path);
    }
    if (!IsLevelSetValid(flag->GetRequiredLevels())) {
      return OptionMessage("invalid required level in flag '", key, path);
    }
    if (flag->GetKind() == FlagKind::kCount) {
      for (const auto& [count, levels] :
           static_cast<const FlagCount&>(*flag).GetCountRequiredLevels()) {
        if (count < 1)
          return OptionMessage("invalid key in count required level in flag '", key, path);
        // Weaker than the rule for the option itself: an empty set passes, so a count can be
        // listed and still be allowed to no level.
        if (!IsRunFromZero(levels)) {
          return OptionMessage("invalid value in count required level in flag '", key, path);
        }
      }
    }
    if (!IsDefaultInBounds(*flag)) {
      return OptionMessage("invalid default value in flag '", key, path);
    }
  }
  return std::nullopt;
}

// The first failing rule decides the message, so the order of these tests is visible to callers
// when an entry has several defects.
std::optional<std::string> CheckEntry(const std::string& path, const ArgumentsAndFlags& entry) {
  if (entry.Function < FunctionNone || entry.Function > FunctionInternal) {
    return CommandMessage("invalid function in '", path);
  }
  // The codes are compared as numbers, which makes the numeric order of the constants part of this
  // rule.
  if (entry.NumberOfArguments < entry.NumberOfSessionArguments ||
      entry.NumberOfArguments == AllArguments) {
    return CommandMessage("invalid number of arguments in '", path);
  }
  // AllArguments is accepted as a session rule, although the test above refuses it as an argument
  // rule.
  if (entry.NumberOfSessionArguments == OneOrMoreArguments ||
      entry.NumberOfSessionArguments == TwoOrMoreArguments ||
      entry.NumberOfSessionArguments == ThreeOrMoreArguments) {
    return CommandMessage("invalid number of session arguments in '", path);
  }
  const SetUint8* levels = entry.RequiredLevels ? &*entry.RequiredLevels : nullptr;
  if (!IsLevelSetValid(levels)) return CommandMessage("invalid required level in '", path);
  // Only the dataset push command may be carried by the dataset upload call.
  if (entry.Function == FunctionUploadDataset && path != "dataset push") {
    return CommandMessage("invalid function in '", path);
  }
  return CheckOptions(path, entry.Flags);
}

}  // namespace

// Stops at the first command that fails; std::nullopt means that every entry passed, which
// includes a catalog without entries.
std::optional<std::string> CheckDataIntegrity(const Catalog& catalog) {
  for (const auto& [path, entry] : catalog) {
    if (auto failure = CheckEntry(path, entry)) return failure;
  }
  return std::nullopt;
}

}  // namespace vrex::protocol
