// The command table: one row per command, in registration order.
//   path, use text, short description, what the runner does, argument count, count error
#include "client/cmd/commands/command_table.h"

#include <algorithm>
#include <array>

namespace vrex::cmd::commands {
namespace {

// Goes with the Exactly(0) rows, where a single argument is already one too many.
constexpr std::string_view kUnknownArguments = "unknown argument(s)";
// Goes with Exactly(1) rows, so it is the error for two sessions as well as for none: "fork a b"
// counts 2 and is refused with this same text.
constexpr std::string_view kNeedSession = "need a SESSION argument";
// Goes with AtLeast(1) rows such as "rm" and "stop". Those have no upper limit, so only an empty
// argument list leads to this text.
constexpr std::string_view kNeedSessions = "need SESSION argument(s)";
// For the "ban allocation" and "ban user" rows that add or remove names. They take AtLeast(1), so
// the count fails only at zero; the names themselves are tested later, by the runner kind
// kUserNamesInternal.
constexpr std::string_view kNeedUserNames = "need USERNAME argument(s)";
// For "ban ip add" and "ban ip rm". Their use text shows one IP or IP~IP range, but the count is
// AtLeast(1), so several may follow each other. A range written without blanks is one argument:
// "a~b c" counts as 2.
constexpr std::string_view kNeedAddresses = "need IP argument(s)";
// For the dataset commands that take exactly one dataset, so naming two datasets ends in this
// error too.
constexpr std::string_view kNeedDataset = "need DATASET argument";
// Shared by "infer", "submit" and "model rm", all Exactly(2). A session without a checkpoint
// counts 1 and is refused; "model rm" with two checkpoints counts 3 and is refused as well.
constexpr std::string_view kNeedSessionAndCheckpoint = "need SESSION and CHECKPOINT arguments";
// For "download" and "pull", both Exactly(2): the local path has to be given, as the count leaves
// no room for a default. "model pull" needs three or more arguments and so has a text of its own.
constexpr std::string_view kNeedSessionAndLocalPath = "need SESSION and LOCALPATH arguments";
constexpr std::string_view kNeedDatasetAndLocalPath = "need DATASET and LOCALPATH arguments";
// Both memo commands are Exactly(2), so the memo has to arrive as one argument. Typed in a shell
// as memo s1 good run, the count is 4 - 1 = 3 after the command word and is refused; with "good
// run" in quotes it is 2 and is accepted.
constexpr std::string_view kNeedSessionAndMemo = "need SESSION and MEMO arguments";
// For "permission add" and "permission rm". It reads as a single name, yet both rows are
// AtLeast(1) and accept several, so the text says nothing about the upper limit.
constexpr std::string_view kNeedUserName = "need a USERNAME argument";

// Builds the row of a command that only holds sub-commands, which spares each group the fields
// that have no meaning for it. It is constexpr because kRows is, and a constexpr array can only be
// initialized from constant expressions.
constexpr CommandRow Group(std::string_view path, std::string_view use,
                           std::string_view short_description) {
  // The two empty braces become an ArgumentCount of {0, 0} and an empty error text. They are
  // fillers, not a rule that groups take no arguments, so code reading a row has to look at `then`
  // before it uses either field.
  return {path, use, short_description, Then::kGroup, {}, {}};
}

using enum Then;

// clang-format off
constexpr std::array kRows{
  Group("automl", "automl", "Command group for automl"),
  CommandRow{"automl agentlogs", "agentlogs [options] AGENT", "Show logs of automl agent", kTimeoutBoxExecuteInteractive, Exactly(1), "need a AGENT argument"},
  CommandRow{"automl agentstatus", "agentstatus [options]", "Print AutoML agent status", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"automl cleanup", "cleanup [options] SESSION", "Cleaning up bad performed sessions", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"automl inspect", "inspect [options] SESSION", "List vrex session which executed by automl", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"automl logs", "logs [options] SESSION", "Show logs of automl session", kTimeoutBoxExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"automl memo", "memo [options] SESSION MEMO", "Overwrite memo/description of existing automl session", kExecuteInteractive, Exactly(2), kNeedSessionAndMemo},
  CommandRow{"automl ps", "ps [options]", "List automl sessions", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"automl rank", "rank [options] SESSION", "Get best n sessions", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"automl rerun", "rerun [options] SESSION", "Run new automl session with different settings", kRunConfig, Exactly(1), kNeedSession},
  CommandRow{"automl rm", "rm [options] SESSION [SESSION...]", "Remove one or more automl sessions", kExecuteInteractive, AtLeast(1), kNeedSessions},
  CommandRow{"automl run", "run [options]", "Run a session", kRunConfig, Exactly(0), kUnknownArguments},
  CommandRow{"automl stop", "stop [options] SESSION [SESSION...]", "Stop one or more running automl sessions", kExecuteInteractive, AtLeast(1), kNeedSessions},
  CommandRow{"backup", "backup [options] SESSION", "Backup session to storage server", kExecuteInteractive, Exactly(1), kNeedSession},
  Group("ban", "ban", "Command group for ban"),
  Group("ban allocation", "allocation", "Command group for ban allocation"),
  CommandRow{"ban allocation add", "add [options] USERNAME [USERNAME...]", "Ban one or more users from resource allocation", kUserNamesInternal, AtLeast(1), kNeedUserNames},
  CommandRow{"ban allocation ls", "ls [options]", "List banned users from resource allocation", kInternal, Exactly(0), kUnknownArguments},
  CommandRow{"ban allocation rm", "rm [options] USERNAME [USERNAME...]", "Unban one or more users from resource allocation", kUserNamesInternal, AtLeast(1), kNeedUserNames},
  Group("ban ip", "ip", "Command group for ban ip"),
  CommandRow{"ban ip add", "add [options] IP[~IP]", "Ban one or more IPs", kAddressesInternal, AtLeast(1), kNeedAddresses},
  CommandRow{"ban ip ls", "ls [options]", "List banned IPs", kInternal, Exactly(0), kUnknownArguments},
  CommandRow{"ban ip rm", "rm [options] IP[~IP]", "Unban one or more IPs", kAddressesInternal, AtLeast(1), kNeedAddresses},
  Group("ban user", "user", "Command group for ban user"),
  CommandRow{"ban user add", "add [options] USERNAME [USERNAME...]", "Ban one or more users", kUserNamesInternal, AtLeast(1), kNeedUserNames},
  CommandRow{"ban user ls", "ls [options]", "List banned users", kInternal, Exactly(0), kUnknownArguments},
  CommandRow{"ban user rm", "rm [options] USERNAME [USERNAME...]", "Unban one or more users", kUserNamesInternal, AtLeast(1), kNeedUserNames},
  CommandRow{"command", "command [options] SESSION", "Get vrex command of extisting session to reproduce", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"conf", "conf [options]", "View the configuration", kInternal, Exactly(0), kUnknownArguments},
  CommandRow{"credit", "credit [options]", "Print user's credit", kExecuteInteractive, Exactly(0), kUnknownArguments},
  Group("dataset", "dataset", "Command group for dataset"),
  CommandRow{"dataset board", "board [options] DATASET", "Show the leaderboard of a dataset", kExecuteInteractive, Exactly(1), kNeedDataset},
  CommandRow{"dataset change", "change [options] DATASET", "Change or add metadata for a dataset", kExecuteInteractive, Exactly(1), kNeedDataset},
  CommandRow{"dataset fs", "fs [options] DATASET", "Display the file system of a dataset", kExecuteInteractive, Exactly(1), kNeedDataset},
  CommandRow{"dataset ls", "ls [options]", "List datasets present on the server", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"dataset pull", "pull [options] DATASET LOCALPATH", "Pull a dataset to the local machine", kDownload, Exactly(2), kNeedDatasetAndLocalPath},
  // Any count with show-limits (runners.cpp).
  CommandRow{"dataset push", "push [options] DATASET LOCALPATH", "Push a dataset from the local machine to the server", kDatasetPush, Exactly(2), kNeedDatasetAndLocalPath},
  CommandRow{"dataset rm", "rm [options] DATASET", "Remove dataset from the server", kExecuteInteractive, Exactly(1), kNeedDataset},
  CommandRow{"dataset search", "search [options] PATTERN", "Search dataset", kExecuteInteractive, Exactly(1), "need PATTERN argument"},
  CommandRow{"dataset users", "users [options] DATASET", "Show user list who have access authority", kExecuteInteractive, Exactly(1), kNeedDataset},
  CommandRow{"diff", "diff [options] SESSION1 SESSION2", "Show the difference between two sessions", kExecuteInteractive, Exactly(2), "need SESSION1 and SESSION2 arguments"},
  CommandRow{"download", "download [options] SESSION LOCALPATH", "Download a session", kDownload, Exactly(2), kNeedSessionAndLocalPath},
  CommandRow{"events", "events [options] SESSION", "Get logs written by vrex.report()", kTimeoutBoxExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"exec", "exec [options] SESSION [ARGS]...", "Access python REPL of a session", kExecuteInteractiveRaw, AtLeast(2), "need SESSION and ARGS arguments"},
  CommandRow{"fork", "fork [options] SESSION", "Fork a session", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"gpumonitor", "gpumonitor [options]", "Print top users with GPU resource count", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"gpustat", "gpustat [options] SESSION", "Show status of assigned GPU", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"hostname", "hostname [options]", "Print server name", kInternal, Exactly(0), kUnknownArguments},
  CommandRow{"infer", "infer [options] SESSION CHECKPOINT", "Make an inference on session", kRunEntry, Exactly(2), kNeedSessionAndCheckpoint},
  CommandRow{"info", "info [options]", "Display user's information", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"inspect", "inspect [options] SESSION", "Inspect existing session", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"logs", "logs [options] SESSION", "Display the logs generated by a session", kTimeoutBoxExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"memo", "memo [options] SESSION MEMO", "Overwrite memo/description of existing session", kExecuteInteractive, Exactly(2), kNeedSessionAndMemo},
  Group("model", "model", "Command group for model"),
  CommandRow{"model cleanup", "cleanup [options] SESSION CRITERION ORDER", "Cleaning up bad performed models", kExecuteInteractive, Exactly(3), "need SESSION, CRITERION and ORDER arguments"},
  CommandRow{"model ls", "ls [options] SESSION", "List models of the session", kExecuteInteractive, Exactly(1), kNeedSession},
  CommandRow{"model pull", "pull [options] SESSION CHECKPOINT [CHECKPOINT...] LOCALPATH", "Pull one or more session's models", kDownload, AtLeast(3), "need SESSION, CHECKPOINT, [CHECKPOINT...] and LOCALPATH arguments"},
  CommandRow{"model rm", "rm [options] SESSION CHECKPOINT", "Delete a model", kExecuteInteractive, Exactly(2), kNeedSessionAndCheckpoint},
  Group("permission", "permission", "Command group for permission"),
  CommandRow{"permission add", "add [options] USERNAME [USERNAME...]", "Add permissions for a session", kPermissionUserNamesInternal, AtLeast(1), kNeedUserName},
  CommandRow{"permission ls", "ls [options]", "List permissions of sessions", kInternal, Exactly(0), kUnknownArguments},
  CommandRow{"permission rm", "rm [options] USERNAME [USERNAME...]", "Remove permissions for a session", kPermissionUserNamesInternal, AtLeast(1), kNeedUserName},
  CommandRow{"plot", "plot [options] SESSION [SESSION...]", "Plot one or multiple sessions", kPlot, AtLeast(1), kNeedSessions},
  CommandRow{"ps", "ps [options]", "List sessions", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"publish", "publish [options] SESSION CHECKPOINT PORT", "Make Docker image and push to registry", kExecuteInteractiveRaw, Exactly(3), "need SESSION, CHECKPOINT and PORT arguments"},
  CommandRow{"pull", "pull [options] SESSION LOCALPATH", "Pull files in a session to the local machine", kDownload, Exactly(2), kNeedSessionAndLocalPath},
  CommandRow{"rm", "rm [options] SESSION [SESSION...]", "Remove one or more sessions", kExecuteInteractive, AtLeast(1), kNeedSessions},
  CommandRow{"run", "run [options]", "Run a session", kRunEntry, Exactly(0), kUnknownArguments},
  CommandRow{"sh", "sh [options] SESSION SHELLCOMMAND", "Execute a shell command in a session", kExecuteInteractive, Exactly(2), "need SESSION and SHELLCOMMAND arguments"},
  CommandRow{"status", "status [options]", "Print available resources in VREX", kExecuteInteractive, Exactly(0), kUnknownArguments},
  CommandRow{"stop", "stop [options] SESSION [SESSION...]", "Stop one or more running sessions", kExecuteInteractive, AtLeast(1), kNeedSessions},
  CommandRow{"submit", "submit [options] SESSION CHECKPOINT", "Submit and show evaluation result", kRunEntry, Exactly(2), kNeedSessionAndCheckpoint},
  CommandRow{"teams", "teams", "Print the teams you are in", kInternal, Exactly(0), kUnknownArguments},
  // Not a catalog command: offered to whoever may use "run" (registration.cpp).
  CommandRow{"testrun", "testrun [options]", "", kTestRun, Exactly(0), kUnknownArguments},
  CommandRow{"whoami", "whoami [options]", "Print effective userid", kInternal, Exactly(0), kUnknownArguments},
};
// clang-format on

}  // namespace

// The span views the static array itself, so it and pointers to its rows stay valid for the whole
// run of the program. Its order matters to readers that build the tree in one pass: a group such
// as "ban ip" stands before "ban ip add", so the parent is already known when the child comes up.
std::span<const CommandRow> CommandTable() {
  return kRows;
}

// Scans the table from the front and compares whole paths, so "logs" finds the top-level command
// and never "automl logs". If a path stood in two rows the first would win and the second could
// not be reached through this function. The result points into the static table: the caller does
// not own it, and has to test it for nullptr before use when the path might be unknown.
const CommandRow* FindCommandRow(std::string_view path) {
  auto it = std::find_if(kRows.begin(), kRows.end(),
                         [&](const CommandRow& row) { return row.path == path; });
  // The end test has to come first, because dereferencing the end iterator is undefined. &*it then
  // turns the iterator into a plain pointer, which works whether or not the library's array
  // iterator is itself a pointer.
  return it == kRows.end() ? nullptr : &*it;
}

// Drops the last word of a path. Applied repeatedly it climbs the tree: "ban ip add" gives "ban
// ip", then "ban", then "". The result is a view into the characters of `path`, not a copy, so the
// text behind the argument must outlive it.
std::string_view ParentPath(std::string_view path) {
  // Searching from the right is what removes one level only. In "ban ip add" the blanks are at 3
  // and 6; rfind gives 6 and the first six characters are "ban ip", whereas the blank at 3 would
  // skip a level and give "ban".
  size_t blank = path.rfind(' ');
  // A path without a blank needs its own case: substr(0, npos) would return the whole text, making
  // "run" its own parent, and a loop climbing to the root would never end.
  return blank == std::string_view::npos ? std::string_view() : path.substr(0, blank);
}

}  // namespace vrex::cmd::commands
