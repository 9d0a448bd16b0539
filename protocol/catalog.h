#pragma once
// The command catalog: every command path with the service call that carries it, its argument
// rules, the user levels allowed to use it and its option objects. Built once at its first use,
// checked then (CheckAvailableCommands gives the result), and afterwards changed only through the
// options' values.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "protocol/flags.h"
#include "protocol/sets.h"

namespace vrex::protocol {

// Execution kind of a command. Kept as a plain integer so that a defective entry can hold any
// value; the integrity check rejects codes outside 1..6.
using MatchedFunctionType = int32_t;
inline constexpr MatchedFunctionType FunctionNone = 1;  // a group holding only sub-commands
inline constexpr MatchedFunctionType FunctionExecuteInteractive = 2;
inline constexpr MatchedFunctionType FunctionRun = 3;
inline constexpr MatchedFunctionType FunctionUploadDataset = 4;
inline constexpr MatchedFunctionType FunctionDownloadFiles = 5;
inline constexpr MatchedFunctionType FunctionInternal = 6;

// Rule for the number of positional arguments, and for which of them are session names.
// A plain integer for the same reason as above.
using NumberOfArgumentsType = int32_t;
inline constexpr NumberOfArgumentsType NoArguments = 1;
inline constexpr NumberOfArgumentsType AllArguments = 2;  // session rule only
inline constexpr NumberOfArgumentsType OneArgument = 3;
inline constexpr NumberOfArgumentsType OneOrMoreArguments = 4;  // count rule only
inline constexpr NumberOfArgumentsType TwoArguments = 5;
inline constexpr NumberOfArgumentsType TwoOrMoreArguments = 6;  // count rule only
inline constexpr NumberOfArgumentsType ThreeArguments = 7;
inline constexpr NumberOfArgumentsType ThreeOrMoreArguments = 8;  // count rule only

// Options of one command, keyed by long option name.
using FlagMap = std::map<std::string, std::unique_ptr<Flag>>;

// One catalog entry.
struct ArgumentsAndFlags {
  MatchedFunctionType Function = FunctionNone;
  NumberOfArgumentsType NumberOfArguments = NoArguments;
  NumberOfArgumentsType NumberOfSessionArguments = NoArguments;
  std::optional<SetUint8> RequiredLevels;  // absent only in a defective catalog
  FlagMap Flags;                           // may be empty

  // True when the command's level set exists and contains `level`.
  bool AllowsLevel(uint8_t level) const {
    return RequiredLevels && RequiredLevels->Contains(level);
  }
};

// Command path (words joined by single blanks) to its entry. Lookup is by exact path.
using Catalog = std::map<std::string, ArgumentsAndFlags>;

// A freshly built catalog of every command (a private copy, e.g. for tests).
Catalog BuildAvailableCommands();

// The process-wide catalog, built and checked on first use, which comes when the first catalog
// command is registered.
Catalog& AvailableCommands();

// The check of the process-wide catalog: the InternalFail of its first defect (a command or
// option the table files twice, a value given twice to a set, or a rule of CheckDataIntegrity),
// Ok when it has none. Ok as well while nothing has used the catalog: it is only built, and
// checked, for the commands that need it.
Status CheckAvailableCommands();

// The first failing consistency rule's message, or nothing when every entry passes.
std::optional<std::string> CheckDataIntegrity(const Catalog& catalog);

// Entry of `path`, or nullptr when the path is not in the catalog.
ArgumentsAndFlags* FindCommand(Catalog& catalog, std::string_view path);
const ArgumentsAndFlags* FindCommand(const Catalog& catalog, std::string_view path);
// The same in the process-wide catalog.
ArgumentsAndFlags* FindCommand(std::string_view path);

// Option `longFlag` of `entry`, or nullptr when the entry has no such option.
Flag* FindFlag(const ArgumentsAndFlags& entry, std::string_view longFlag);
// The option of `entry` whose one-letter name is `shortFlag`, or nullptr.
Flag* FindFlagByShort(const ArgumentsAndFlags& entry, char shortFlag);

// Option `longFlag` of `entry` as kind K (e.g. FlagString), or nullptr when it is missing or of
// another kind.
template <typename K>
K* FindFlagAs(const ArgumentsAndFlags& entry, std::string_view longFlag) {
  return dynamic_cast<K*>(FindFlag(entry, longFlag));
}

}  // namespace vrex::protocol
