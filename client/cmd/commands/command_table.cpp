// The command table: one row per command, in registration order.
//   path, use text, short description, what the runner does, argument count, count error,
//   client-only switches
#include "client/cmd/commands/command_table.h"

#include <algorithm>
#include <array>

namespace vrex::cmd::commands {
namespace {

// The count errors that several rows share; a wording that a single row needs stands in that row.
// This one belongs to the Exactly(0) rows and so reports an argument too many: "vrex whoami now"
// has one where none is taken.
constexpr std::string_view kUnknownArguments = "unknown argument(s)";
// Goes with Exactly(1), so it answers two sessions as well as none: "vrex fork 1 2" fails with the
// same text as "vrex fork".
constexpr std::string_view kNeedSession = "need a SESSION argument";
// Goes with AtLeast(1): there is no upper bound, and only an empty argument list fails.
constexpr std::string_view kNeedSessions = "need SESSION argument(s)";
// Used by the "ban user" and "ban allocation" commands that add or remove names. It speaks of the
// count alone; a name with unfit contents has its own text, kInvalidUserName in argument_tests.h.
constexpr std::string_view kNeedUserNames = "need USERNAME argument(s)";
// Used by "ban ip add" and "ban ip rm". Here too the contents have a separate text,
// kInvalidAddress.
constexpr std::string_view kNeedAddresses = "need IP argument(s)";
// For the dataset commands that take the dataset and nothing else; those that also take a local
// path use kNeedDatasetAndLocalPath.
constexpr std::string_view kNeedDataset = "need DATASET argument";
// Shared by "infer", "submit" and "model rm", which differ in their runners but all take exactly
// these two arguments in this order.
constexpr std::string_view kNeedSessionAndCheckpoint = "need SESSION and CHECKPOINT arguments";
// Shared by "download" and "pull", which have the same runner and argument count and differ in
// path and texts.
constexpr std::string_view kNeedSessionAndLocalPath = "need SESSION and LOCALPATH arguments";
// Shared by "dataset pull" and "dataset push". Both name the dataset first, whichever way the
// files travel.
constexpr std::string_view kNeedDatasetAndLocalPath = "need DATASET and LOCALPATH arguments";
// The memo is one argument, so a text with blanks has to be quoted in the shell: "vrex memo 12
// good run" arrives as three arguments and ends in this error.
constexpr std::string_view kNeedSessionAndMemo = "need SESSION and MEMO arguments";
// Used by "permission add" and "permission rm", which accept one or more names just as the ban
// commands do. Replacing it with kNeedUserNames would change the text these two commands print,
// though not what they accept.
constexpr std::string_view kNeedUserName = "need a USERNAME argument";

using enum cmdhelper::ClientSwitch;
// The client-only switches of each kind of command.
constexpr cmdhelper::ClientSwitchSet kNoSwitches{};
// Given to the rows that run kTimeoutBoxExecuteInteractive: the logs, "events" and "automl
// agentlogs". A switch added to a set becomes an ordinary option of every command with that set,
// so a long name or letter that one of them already uses makes CheckCommandTree fail, and the
// program ends at start-up.
constexpr cmdhelper::ClientSwitchSet kFollowSwitches{kHideClientLog};  // a session's output
// For the rows that run kRunEntry or kRunConfig. "testrun" is not among them, although it shares
// the levels of "run". The order inside the braces has no effect on the options, because
// AddClientSwitches walks kClientSwitchRows and asks the set about each kind.
constexpr cmdhelper::ClientSwitchSet kRunSwitches{kHideClientLog, kShowDefaultVrexignore,
                                                  kShowLimits, kNoVerify};
// For "dataset push" alone, where the switch also lifts the row's argument count.
constexpr cmdhelper::ClientSwitchSet kPushSwitches{kShowLimits};
// Matches the kDownload rows one to one; a new row with that runner needs this set to offer the
// switch.
constexpr cmdhelper::ClientSwitchSet kDownloadSwitches{kForce};
// For "plot" alone, the only row with the kPlot runner.
constexpr cmdhelper::ClientSwitchSet kPlotSwitches{kHideClientLog, kOt, kOv};

// Makes the row of a command that only holds others. Its row stands before those below it, as
// "ban" and "ban ip" come before "ban ip add", so parents also come first in registration order.
// As in the other rows, the use text must begin with the last word of the path, because a
// command's name is its use text up to the first blank: "ban ip" goes with "ip".
constexpr CommandRow Group(std::string_view path, std::string_view use,
                           std::string_view short_description) {
  // The values are matched to the fields of CommandRow by position, so a field inserted in the
  // middle has to be added here and in each row. The two empty braces leave the argument count and
  // its error at their defaults. Then:: is spelled out because the using declaration for its names
  // comes only after this function.
  return {path, use, short_description, Then::kGroup, {}, {}, kNoSwitches};
}

using enum Then;

// clang-format off
constexpr std::array kRows{
  Group("automl", "automl", "Command group for automl"),
  CommandRow{"automl agentlogs", "agentlogs [options] AGENT", "Show logs of automl agent", kTimeoutBoxExecuteInteractive, Exactly(1), "need a AGENT argument", kFollowSwitches},
  CommandRow{"automl agentstatus", "agentstatus [options]", "Print AutoML agent status", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"automl cleanup", "cleanup [options] SESSION", "Cleaning up bad performed sessions", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"automl inspect", "inspect [options] SESSION", "List vrex session which executed by automl", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"automl logs", "logs [options] SESSION", "Show logs of automl session", kTimeoutBoxExecuteInteractive, Exactly(1), kNeedSession, kFollowSwitches},
  CommandRow{"automl memo", "memo [options] SESSION MEMO", "Overwrite memo/description of existing automl session", kExecuteInteractive, Exactly(2), kNeedSessionAndMemo, kNoSwitches},
  CommandRow{"automl ps", "ps [options]", "List automl sessions", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"automl rank", "rank [options] SESSION", "Get best n sessions", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"automl rerun", "rerun [options] SESSION", "Run new automl session with different settings", kRunConfig, Exactly(1), kNeedSession, kRunSwitches},
  CommandRow{"automl rm", "rm [options] SESSION [SESSION...]", "Remove one or more automl sessions", kExecuteInteractive, AtLeast(1), kNeedSessions, kNoSwitches},
  CommandRow{"automl run", "run [options]", "Run a session", kRunConfig, Exactly(0), kUnknownArguments, kRunSwitches},
  CommandRow{"automl stop", "stop [options] SESSION [SESSION...]", "Stop one or more running automl sessions", kExecuteInteractive, AtLeast(1), kNeedSessions, kNoSwitches},
  CommandRow{"backup", "backup [options] SESSION", "Backup session to storage server", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  Group("ban", "ban", "Command group for ban"),
  Group("ban allocation", "allocation", "Command group for ban allocation"),
  CommandRow{"ban allocation add", "add [options] USERNAME [USERNAME...]", "Ban one or more users from resource allocation", kUserNamesInternal, AtLeast(1), kNeedUserNames, kNoSwitches},
  CommandRow{"ban allocation ls", "ls [options]", "List banned users from resource allocation", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"ban allocation rm", "rm [options] USERNAME [USERNAME...]", "Unban one or more users from resource allocation", kUserNamesInternal, AtLeast(1), kNeedUserNames, kNoSwitches},
  Group("ban ip", "ip", "Command group for ban ip"),
  CommandRow{"ban ip add", "add [options] IP[~IP]", "Ban one or more IPs", kAddressesInternal, AtLeast(1), kNeedAddresses, kNoSwitches},
  CommandRow{"ban ip ls", "ls [options]", "List banned IPs", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"ban ip rm", "rm [options] IP[~IP]", "Unban one or more IPs", kAddressesInternal, AtLeast(1), kNeedAddresses, kNoSwitches},
  Group("ban user", "user", "Command group for ban user"),
  CommandRow{"ban user add", "add [options] USERNAME [USERNAME...]", "Ban one or more users", kUserNamesInternal, AtLeast(1), kNeedUserNames, kNoSwitches},
  CommandRow{"ban user ls", "ls [options]", "List banned users", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"ban user rm", "rm [options] USERNAME [USERNAME...]", "Unban one or more users", kUserNamesInternal, AtLeast(1), kNeedUserNames, kNoSwitches},
  CommandRow{"command", "command [options] SESSION", "Get vrex command of extisting session to reproduce", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"conf", "conf [options]", "View the configuration", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"credit", "credit [options]", "Print user's credit", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  Group("dataset", "dataset", "Command group for dataset"),
  CommandRow{"dataset board", "board [options] DATASET", "Show the leaderboard of a dataset", kExecuteInteractive, Exactly(1), kNeedDataset, kNoSwitches},
  CommandRow{"dataset change", "change [options] DATASET", "Change or add metadata for a dataset", kExecuteInteractive, Exactly(1), kNeedDataset, kNoSwitches},
  CommandRow{"dataset fs", "fs [options] DATASET", "Display the file system of a dataset", kExecuteInteractive, Exactly(1), kNeedDataset, kNoSwitches},
  CommandRow{"dataset ls", "ls [options]", "List datasets present on the server", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"dataset pull", "pull [options] DATASET LOCALPATH", "Pull a dataset to the local machine", kDownload, Exactly(2), kNeedDatasetAndLocalPath, kDownloadSwitches},
  // Any count with show-limits (runners.cpp).
  CommandRow{"dataset push", "push [options] DATASET LOCALPATH", "Push a dataset from the local machine to the server", kDatasetPush, Exactly(2), kNeedDatasetAndLocalPath, kPushSwitches},
  CommandRow{"dataset rm", "rm [options] DATASET", "Remove dataset from the server", kExecuteInteractive, Exactly(1), kNeedDataset, kNoSwitches},
  CommandRow{"dataset search", "search [options] PATTERN", "Search dataset", kExecuteInteractive, Exactly(1), "need PATTERN argument", kNoSwitches},
  CommandRow{"dataset users", "users [options] DATASET", "Show user list who have access authority", kExecuteInteractive, Exactly(1), kNeedDataset, kNoSwitches},
  CommandRow{"diff", "diff [options] SESSION1 SESSION2", "Show the difference between two sessions", kExecuteInteractive, Exactly(2), "need SESSION1 and SESSION2 arguments", kNoSwitches},
  CommandRow{"download", "download [options] SESSION LOCALPATH", "Download a session", kDownload, Exactly(2), kNeedSessionAndLocalPath, kDownloadSwitches},
  CommandRow{"events", "events [options] SESSION", "Get logs written by vrex.report()", kTimeoutBoxExecuteInteractive, Exactly(1), kNeedSession, kFollowSwitches},
  CommandRow{"exec", "exec [options] SESSION [ARGS]...", "Access python REPL of a session", kExecuteInteractiveRaw, AtLeast(2), "need SESSION and ARGS arguments", kNoSwitches},
  CommandRow{"fork", "fork [options] SESSION", "Fork a session", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"gpumonitor", "gpumonitor [options]", "Print top users with GPU resource count", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"gpustat", "gpustat [options] SESSION", "Show status of assigned GPU", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"hostname", "hostname [options]", "Print server name", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"infer", "infer [options] SESSION CHECKPOINT", "Make an inference on session", kRunEntry, Exactly(2), kNeedSessionAndCheckpoint, kRunSwitches},
  CommandRow{"info", "info [options]", "Display user's information", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"inspect", "inspect [options] SESSION", "Inspect existing session", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"logs", "logs [options] SESSION", "Display the logs generated by a session", kTimeoutBoxExecuteInteractive, Exactly(1), kNeedSession, kFollowSwitches},
  CommandRow{"memo", "memo [options] SESSION MEMO", "Overwrite memo/description of existing session", kExecuteInteractive, Exactly(2), kNeedSessionAndMemo, kNoSwitches},
  Group("model", "model", "Command group for model"),
  CommandRow{"model cleanup", "cleanup [options] SESSION CRITERION ORDER", "Cleaning up bad performed models", kExecuteInteractive, Exactly(3), "need SESSION, CRITERION and ORDER arguments", kNoSwitches},
  CommandRow{"model ls", "ls [options] SESSION", "List models of the session", kExecuteInteractive, Exactly(1), kNeedSession, kNoSwitches},
  CommandRow{"model pull", "pull [options] SESSION CHECKPOINT [CHECKPOINT...] LOCALPATH", "Pull one or more session's models", kDownload, AtLeast(3), "need SESSION, CHECKPOINT, [CHECKPOINT...] and LOCALPATH arguments", kDownloadSwitches},
  CommandRow{"model rm", "rm [options] SESSION CHECKPOINT", "Delete a model", kExecuteInteractive, Exactly(2), kNeedSessionAndCheckpoint, kNoSwitches},
  Group("permission", "permission", "Command group for permission"),
  CommandRow{"permission add", "add [options] USERNAME [USERNAME...]", "Add permissions for a session", kPermissionUserNamesInternal, AtLeast(1), kNeedUserName, kNoSwitches},
  CommandRow{"permission ls", "ls [options]", "List permissions of sessions", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"permission rm", "rm [options] USERNAME [USERNAME...]", "Remove permissions for a session", kPermissionUserNamesInternal, AtLeast(1), kNeedUserName, kNoSwitches},
  CommandRow{"plot", "plot [options] SESSION [SESSION...]", "Plot one or multiple sessions", kPlot, AtLeast(1), kNeedSessions, kPlotSwitches},
  CommandRow{"ps", "ps [options]", "List sessions", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"publish", "publish [options] SESSION CHECKPOINT PORT", "Make Docker image and push to registry", kExecuteInteractiveRaw, Exactly(3), "need SESSION, CHECKPOINT and PORT arguments", kNoSwitches},
  CommandRow{"pull", "pull [options] SESSION LOCALPATH", "Pull files in a session to the local machine", kDownload, Exactly(2), kNeedSessionAndLocalPath, kDownloadSwitches},
  CommandRow{"rm", "rm [options] SESSION [SESSION...]", "Remove one or more sessions", kExecuteInteractive, AtLeast(1), kNeedSessions, kNoSwitches},
  CommandRow{"run", "run [options]", "Run a session", kRunEntry, Exactly(0), kUnknownArguments, kRunSwitches},
  CommandRow{"sh", "sh [options] SESSION SHELLCOMMAND", "Execute a shell command in a session", kExecuteInteractive, Exactly(2), "need SESSION and SHELLCOMMAND arguments", kNoSwitches},
  CommandRow{"status", "status [options]", "Print available resources in VREX", kExecuteInteractive, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"stop", "stop [options] SESSION [SESSION...]", "Stop one or more running sessions", kExecuteInteractive, AtLeast(1), kNeedSessions, kNoSwitches},
  CommandRow{"submit", "submit [options] SESSION CHECKPOINT", "Submit and show evaluation result", kRunEntry, Exactly(2), kNeedSessionAndCheckpoint, kRunSwitches},
  CommandRow{"teams", "teams", "Print the teams you are in", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
  // Not a catalog command: offered to whoever may use "run" (registration.cpp).
  CommandRow{"testrun", "testrun [options]", "", kTestRun, Exactly(0), kUnknownArguments, kNoSwitches},
  CommandRow{"whoami", "whoami [options]", "Print effective userid", kInternal, Exactly(0), kUnknownArguments, kNoSwitches},
};
// clang-format on

}  // namespace

// The span covers a constant array that lives as long as the program, so callers may keep it, or
// pointers to its rows, without owning anything. Its order is the registration order, which
// callers that add commands must keep.
std::span<const CommandRow> CommandTable() {
  return kRows;
}

// Finds a row by its full path, compared exactly: "dataset ls" is found, while "ls" alone or a
// path with two blanks between words gives null. A linear search is enough for a table of this
// size. If two rows had the same path, only the first could be reached.
const CommandRow* FindCommandRow(std::string_view path) {
  auto it = std::find_if(kRows.begin(), kRows.end(),
                         [&](const CommandRow& row) { return row.path == path; });
  // The end has to be tested first, since it may not be dereferenced. &*it turns the iterator into
  // a plain pointer on every standard library, including those where an array's iterator is a
  // class.
  return it == kRows.end() ? nullptr : &*it;
}

// The path of the group a command belongs to, empty for a command directly under the root. The
// result is a view into the caller's characters and is valid only as long as they are.
std::string_view ParentPath(std::string_view path) {
  // Searches from the right to drop just the last word: in "ban ip add" the last blank is at 6,
  // which leaves "ban ip", where the first blank, at 3, would leave "ban". Applied again it gives
  // "ban" and then the empty path, which stays empty, so a loop upwards has to stop there.
  size_t blank = path.rfind(' ');
  return blank == std::string_view::npos ? std::string_view() : path.substr(0, blank);
}

// The catalog path whose levels decide who may use a command. "testrun" is no catalog command and
// borrows those of "run"; a lookup with its own path would find no levels, and
// ExplainUnmatchedWord would then call it unknown instead of naming the levels that have it.
std::string_view LevelsPath(std::string_view path) {
  // Only the whole path "testrun" is replaced. Any other comes back as the same view, so the
  // caller's string must outlive the result.
  return path == "testrun" ? "run" : path;
}

}  // namespace vrex::cmd::commands
