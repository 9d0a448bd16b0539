/*
 * Reads the option values stored in a catalog entry and appends the changed ones to a request as
 * typed flags. AddFlags finds the entry by the request's command, skips options above the user's
 * level and passes the rest to AddOption, which picks the step for the option's kind. Range and
 * choice checks run before the comparison with the default, and text is converted before it. The
 * first failure stops the walk; flags appended up to then stay in the request, so a caller should
 * drop a request that failed.
 */
#include "client/cmdhelper/request_flags.h"

#include "client/cmdhelper/console_text.h"

namespace vrex::cmdhelper {
namespace {

using ::protocol::ExecuteRequest;
using protocol::FlagKind;

Error InvalidValue(const std::string& name) {
  return Fail("invalid value for --" + name + " option");
}

// Only the name is sent, so a default of true switched to false looks the same as false switched
// to true: the reader must know the default.
template <typename F>
void AddBool(ExecuteRequest& request, const F& flag) {
  if (flag.GetValue() == flag.GetDefaultValue()) return;
  // Presence alone tells the service that the switch differs from its default.
  request.add_flags()->mutable_varbool()->set_name(flag.GetLongFlag());
}

// A template so that the plain and the ranged option share it; the range is checked by the caller.
// With default 5, a value of -7 is sent and 5 is not.
template <typename F>
void AddInt32(ExecuteRequest& request, const F& flag) {
  if (flag.GetValue() == flag.GetDefaultValue()) return;
  // The new entry belongs to the request; the pointer serves only to fill it in.
  auto* v = request.add_flags()->mutable_varint32();
  v->set_name(flag.GetLongFlag());
  v->set_value(flag.GetValue());
}

template <typename F>
void AddUint32(ExecuteRequest& request, const F& flag) {
  if (flag.GetValue() == flag.GetDefaultValue()) return;
  auto* v = request.add_flags()->mutable_varuint32();
  v->set_name(flag.GetLongFlag());
  v->set_value(flag.GetValue());
}

// The casts below are unchecked, so GetKind must name the option's real class. A new kind needs a
// case here, or its options end in the internal error at the bottom. `key` is used for that
// message alone.
Status AddOption(ExecuteRequest& request, const std::string& key, const protocol::Flag& option,
                 uint8_t level, std::string_view encoding) {
  switch (option.GetKind()) {
    case FlagKind::kBool:
      AddBool(request, static_cast<const protocol::FlagBool&>(option));
      return Ok();
    case FlagKind::kInt32:
      AddInt32(request, static_cast<const protocol::FlagInt32&>(option));
      return Ok();
    case FlagKind::kInt32Range: {
      const auto& flag = static_cast<const protocol::FlagInt32Range&>(option);
      // Comes first because AddInt32 returns early at the default, which would let a default
      // outside the range pass unnoticed.
      if (!flag.Check()) return InvalidValue(flag.GetLongFlag());
      AddInt32(request, flag);
      return Ok();
    }
    case FlagKind::kUint32:
      AddUint32(request, static_cast<const protocol::FlagUint32&>(option));
      return Ok();
    case FlagKind::kUint32Range: {
      const auto& flag = static_cast<const protocol::FlagUint32Range&>(option);
      if (!flag.Check()) return InvalidValue(flag.GetLongFlag());
      AddUint32(request, flag);
      return Ok();
    }
    case FlagKind::kString: {
      const auto& flag = static_cast<const protocol::FlagString&>(option);
      return addFlagString(request, encoding, flag.GetValue(), flag.GetDefaultValue(),
                           flag.GetLongFlag());
    }
    case FlagKind::kStringChoice: {
      const auto& flag = static_cast<const protocol::FlagStringChoice&>(option);
      // The choices are console-independent words, so the value is tested as typed.
      if (!flag.Check()) return InvalidValue(flag.GetLongFlag());
      return addFlagString(request, encoding, flag.GetValue(), flag.GetDefaultValue(),
                           flag.GetLongFlag());
    }
    case FlagKind::kStringMultiple: {
      const auto& flag = static_cast<const protocol::FlagStringMultiple&>(option);
      return addFlagStringMultiple(request, encoding, flag.GetValue(), flag.GetDefaultValue(),
                                   flag.GetLongFlag());
    }
    case FlagKind::kCount: {
      const auto& flag = static_cast<const protocol::FlagCount&>(option);
      return addFlagCount(request, level, flag.GetCountRequiredLevels(), flag.GetValue(),
                          flag.GetDefaultValue(), flag.GetLongFlag());
    }
  }
  // Each case above returns, so this is reached only by a kind without a case.
  return InternalFail("unknown flag type in " + request.command() + ": " + key);
}

}  // namespace

Status AddFlags(ExecuteRequest& request, uint8_t level, std::string_view encoding) {
  return AddFlags(protocol::AvailableCommands(), request, level, encoding);
}

Status AddFlags(const protocol::Catalog& catalog, ExecuteRequest& request, uint8_t level,
                std::string_view encoding) {
  // The command must already be set in the request; an empty or unknown name ends here.
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(catalog, request.command());
  if (entry == nullptr) {
    return InternalFail("no " + request.command() + " command in protocol.AvailableCommands");
  }
  // The option map is ordered by name (byte order), which is the order of the request's flags.
  for (const auto& [key, option] : entry->Flags) {
    // Skipped before any check, so an option the user can't use can't make the request fail
    // either.
    if (!option->AllowsLevel(level)) continue;
    if (Status added = AddOption(request, key, *option, level, encoding); !added) return added;
  }
  return Ok();
}

// `value` is in the console's encoding and `defaultValue` in UTF-8, so they can be compared only
// after the conversion. An unknown encoding therefore fails even when the value is the default.
Status addFlagString(ExecuteRequest& request, std::string_view encoding, const std::string& value,
                     const std::string& defaultValue, const std::string& name) {
  Result<std::string> converted = ConsoleTextToUTF8(value, encoding);
  if (!converted) return converted.error();
  // An emptied option is still a change: "" against the default "main.py" is sent as an empty
  // value.
  if (*converted == defaultValue) return Ok();
  auto* v = request.add_flags()->mutable_varstring();
  v->set_name(name);
  v->set_value(std::move(*converted));
  return Ok();
}

// The default passes before the levels are consulted, so 0 needs no entry in `countLevels`.
// Entries are exact counts, not upper limits: with {1: levels 0-2, 3: level 0}, count 2 is refused
// for everyone and count 3 for level 1.
Status addFlagCount(ExecuteRequest& request, uint8_t level,
                    const protocol::FlagCount::CountLevels& countLevels, int64_t value,
                    int64_t defaultValue, const std::string& name) {
  if (value == defaultValue) return Ok();
  auto allowed = countLevels.find(value);
  if (allowed == countLevels.end() || !allowed->second.Contains(level)) {
    return Fail("you are not allowed to use this option: --" + name);
  }
  auto* v = request.add_flags()->mutable_varcount();
  v->set_name(name);
  v->set_value(static_cast<int32_t>(value));  // allowed counts are small
  return Ok();
}

Status addFlagStringMultiple(ExecuteRequest& request, std::string_view encoding,
                             const std::vector<std::string>& values,
                             const std::vector<std::string>& defaults, const std::string& name) {
  // The encoding is judged even for an empty list.
  if (!KnownEncoding(encoding)) return InternalFail("invalid character encoding");
  // The loop below never runs for an empty list, so without the test above a bad encoding would go
  // unseen. The request is touched only after the whole list has been converted.
  std::vector<std::string> converted;
  converted.reserve(values.size());
  for (const std::string& value : values) {
    Result<std::string> one = ConsoleTextToUTF8(value, encoding);
    if (!one) return one.error();
    converted.push_back(std::move(*one));
  }
  // Length and order both count: {"a", "c"} and {"a"} each differ from {"a", "b"}.
  if (converted == defaults) return Ok();
  auto* v = request.add_flags()->mutable_varstringmultiple();
  v->set_name(name);
  for (std::string& value : converted) v->add_value(std::move(value));
  return Ok();
}

}  // namespace vrex::cmdhelper
