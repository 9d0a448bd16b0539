#pragma once
// The command tree as data: every command under the root (except "login", "logout" and
// "version", each registered by its own function), with its use text, short description and what
// its runner does. Registration (registration.cpp) and the runners (runners.cpp) read this table
// only.
#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

#include "client/cmdhelper/client_switches.h"

namespace vrex::cmd::commands {

// How many positional arguments a runner accepts: from `min` to `max`, both included.
struct ArgumentCount {
  size_t min = 0;
  size_t max = 0;

  bool Accepts(size_t count) const { return count >= min && count <= max; }
};

constexpr ArgumentCount Exactly(size_t n) {
  return {n, n};
}
constexpr ArgumentCount AtLeast(size_t n) {
  return {n, std::numeric_limits<size_t>::max()};
}

// What a runner does once the argument count is right.
enum class Then {
  kGroup,                         // no runner: the command only groups sub-commands
  kExecuteInteractive,            // the interactive call, output converted to the console
  kExecuteInteractiveRaw,         // the same, output printed exactly as received
  kTimeoutBoxExecuteInteractive,  // the timeout box (unless hide-client-log), then as above
  kInternal,                      // the internal call
  kUserNamesInternal,             // no argument with white space, then the internal call
  kAddressesInternal,             // the same test for addresses
  kPermissionUserNamesInternal,   // no empty, spaced or own account name, then the internal call
  // Commands with work of their own, each with its runner file (plot_runner.h, ...).
  kPlot,
  kTestRun,
  kRunEntry,   // a run from a Python entry file
  kRunConfig,  // a run from a configuration file
  kDatasetPush,
  kDownload,
};

struct CommandRow {
  std::string_view path;  // command words joined by single blanks; the parent is the path
                          // without its last word
  std::string_view use;
  std::string_view short_description;
  Then then = Then::kGroup;
  ArgumentCount count;                  // unused for groups
  std::string_view count_error;         // the runner error for any other count
  cmdhelper::ClientSwitchSet switches;  // its client-only switches
};

// Every row in registration order: catalog groups and commands from "automl" to "whoami",
// "testrun" among them.
std::span<const CommandRow> CommandTable();

// The row of `path`, or nullptr.
const CommandRow* FindCommandRow(std::string_view path);

// The path of the command's parent ("" for a command under the root).
std::string_view ParentPath(std::string_view path);

// The catalog command whose user levels the command of `path` has: its own, but "run" for
// "testrun", which is no catalog command and is offered exactly to the users of "run".
std::string_view LevelsPath(std::string_view path);

}  // namespace vrex::cmd::commands
