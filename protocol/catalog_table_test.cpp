// The built-in command table held against an independently written list of every command and
// every option.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "protocol/catalog.h"

namespace vrex::protocol {
namespace {

// Checks the built-in command catalog against two hand-kept tables, one row per command and one
// row per option. Helpers turn defaults, level sets and kind-specific limits into short text, so a
// row can hold plain strings and a mismatch reads clearly in the test output. The two table tests
// first compare sizes and then look up each row, which together catch both surplus and lacking
// entries. The remaining tests cover properties across entries: argument-rule totals, parent
// groups, exact lookup, separate option objects and access by level. Tests that inspect or change
// entries build their own catalog, so they don't depend on running order.
struct ExpectedCommand {
  const char* path;
  // Written as a bare number instead of the enumerator's name, so renumbering the constants in the
  // catalog makes the comparison fail even if every command still uses the same name. The same
  // holds for the two argument fields below.
  int function;
  int arguments;
  int sessionArguments;
  int maxLevel;         // levels 0..maxLevel
  // Compared as one string, so the order and the single blanks count. A command without options
  // has "" here, which is what joining an empty name list gives.
  const char* options;  // long names, blank-separated, ascending
};

// Default and extras as text: numbers in decimal, lists as [a,b], ranges as min..max, choices as
// "choices:" and the sorted members joined by ",", count levels as count:0-max joined by ";".
struct ExpectedOption {
  // Together with the name this identifies the row. It must be the full path as in the command
  // table, such as "dataset push", because lookup is by exact path.
  const char* command;
  const char* name;
  // Without the dash; "" when the option has only a long name, as with "esm".
  const char* shortName;
  const char* kind;
  // Text even for numeric kinds, and it must match the output of DefaultText exactly: "false" and
  // not "0" for a switch, "[]" and not "" for an empty list.
  const char* defaultValue;
  // Independent of the command's own limit and may lie on either side of it: "automl rerun" stops
  // at level 0 while its "esm" goes to 4, and "dataset push" goes to 3 while its "all" stops at 1.
  int maxLevel;
  // Empty for kinds that have no range, choices or count levels. In "choices:,P40,V100" the comma
  // right after the colon is no slip: the empty string is itself a permitted choice and sorts
  // first.
  const char* extra;
  const char* help;  // "@select": the multi-line text below
};

// Compared character by character with the option's help message, so the newline after the last
// entry belongs to the expected text too.
const char* const kSelectHelp =
    "selection of metrics\n"
    "the following metrics are available:\n"
    "p - Power Usage and Temperature\n"
    "u - Utilization\n"
    "c - Proc and Mem Clocks\n"
    "v - Power and Thermal Violations\n"
    "m - FB and Bar1 Memory\n"
    "e - ECC Errors and PCIe Replay errors\n"
    "t - PCIE Rx and Tx Throughput\n";

// clang-format off
const ExpectedCommand kExpectedCommands[] = {
    {"automl", 1, 1, 1, 1, ""},
    {"automl agentlogs", 2, 3, 1, 0, "follow tail"},
    {"automl agentstatus", 2, 1, 1, 0, "test"},
    {"automl cleanup", 2, 3, 3, 1, "number"},
    {"automl inspect", 2, 3, 3, 1, "all json-return number quiet verbose"},
    {"automl logs", 2, 3, 3, 1, "follow tail"},
    {"automl memo", 2, 5, 3, 1, ""},
    {"automl ps", 2, 1, 1, 1, "all data last quiet search userid"},
    {"automl rank", 2, 3, 3, 1, "measure num-sessions order unique"},
    {"automl rerun", 3, 3, 3, 0, "config esm is-file test verbose"},
    {"automl rm", 2, 4, 2, 1, "force"},
    {"automl run", 3, 1, 1, 1, "config esm memo test verbose"},
    {"automl stop", 2, 4, 2, 1, "force"},
    {"backup", 2, 3, 3, 2, ""},
    {"ban", 1, 1, 1, 0, ""},
    {"ban allocation", 1, 1, 1, 0, ""},
    {"ban allocation add", 6, 4, 1, 0, ""},
    {"ban allocation ls", 6, 1, 1, 0, ""},
    {"ban allocation rm", 6, 4, 1, 0, ""},
    {"ban ip", 1, 1, 1, 0, ""},
    {"ban ip add", 6, 4, 1, 0, ""},
    {"ban ip ls", 6, 1, 1, 0, ""},
    {"ban ip rm", 6, 4, 1, 0, ""},
    {"ban user", 1, 1, 1, 0, ""},
    {"ban user add", 6, 4, 1, 0, ""},
    {"ban user ls", 6, 1, 1, 0, ""},
    {"ban user rm", 6, 4, 1, 0, ""},
    {"command", 2, 3, 3, 4, ""},
    {"conf", 6, 1, 1, 4, ""},
    {"credit", 2, 1, 1, 4, ""},
    {"dataset", 1, 1, 1, 4, ""},
    {"dataset board", 2, 3, 1, 4, "json-return userid"},
    {"dataset change", 2, 3, 1, 3, "data-loader description eval-metric force model-size-limit order pre-mount tags userid verbose webapp"},
    {"dataset fs", 2, 3, 1, 4, "all json-return"},
    {"dataset ls", 2, 1, 1, 4, "json-return show-totalsize sort userid"},
    {"dataset pull", 5, 5, 1, 2, "verbose"},
    {"dataset push", 4, 5, 1, 3, "all description eval-metric force leaderboard model-size-limit order pre-mount private tags verbose webapp"},
    {"dataset rm", 2, 3, 1, 3, "verbose"},
    {"dataset search", 2, 3, 1, 4, "userid"},
    {"dataset users", 2, 3, 1, 3, ""},
    {"diff", 2, 5, 5, 4, "github"},
    {"download", 5, 5, 3, 2, "single"},
    {"events", 2, 3, 3, 4, "follow tail"},
    {"exec", 2, 6, 3, 2, ""},
    {"fork", 2, 3, 3, 4, "args checkpoint cpus esm gpus memory shm-size skip-model-loading verbose"},
    {"gpumonitor", 2, 1, 1, 2, "num-users"},
    {"gpustat", 2, 3, 3, 2, "count delay select"},
    {"hostname", 6, 1, 1, 4, ""},
    {"infer", 3, 5, 3, 2, "args dataset entry esm gpus nfs-output num-sessions realm target verbose"},
    {"info", 2, 1, 1, 4, ""},
    {"inspect", 2, 3, 3, 4, "json-return size"},
    {"logs", 2, 3, 3, 4, "follow since tail timestamps"},
    {"memo", 2, 5, 3, 4, ""},
    {"model", 1, 1, 1, 4, ""},
    {"model cleanup", 2, 7, 3, 4, "number"},
    {"model ls", 2, 3, 3, 4, "json-return quiet"},
    {"model pull", 5, 8, 3, 4, "verbose"},
    {"model rm", 2, 5, 3, 4, ""},
    {"permission", 1, 1, 1, 2, ""},
    {"permission add", 6, 4, 1, 2, ""},
    {"permission ls", 6, 1, 1, 2, ""},
    {"permission rm", 6, 4, 1, 2, ""},
    {"plot", 2, 4, 2, 2, "append sampling server-option tail"},
    {"ps", 2, 1, 1, 4, "all automl data json-return last quiet search since size userid verbose"},
    {"publish", 2, 7, 3, 2, "build-server namespace password registry username verbose"},
    {"pull", 5, 5, 3, 4, "verbose"},
    {"rm", 2, 4, 2, 4, "force"},
    {"run", 3, 1, 1, 4, "args cpus dataset entry esm gpu-driver-version gpu-model gpus interactive jupyter memo memory nfs-output num-nodes realm shm-size target verbose"},
    {"sh", 2, 5, 3, 2, ""},
    {"status", 2, 1, 1, 4, "json-return realm show-all verbose"},
    {"stop", 2, 4, 2, 4, "signal-timeout stop-children"},
    {"submit", 3, 5, 3, 4, "entry esm realm test verbose"},
    {"teams", 6, 1, 1, 4, ""},
    {"whoami", 6, 1, 1, 4, ""},
};
// A new option needs a row here and its name in the options string of its command above. The row
// order has no effect on the result, but each pair of command and name must appear once: the size
// comparison shows that every option is covered only as long as no row repeats another.
const ExpectedOption kExpectedOptions[] = {
    {"automl agentlogs", "follow", "f", "FlagBool", "false", 2, "", ""},
    {"automl agentlogs", "tail", "t", "FlagInt32", "0", 2, "", "shows only last n lines"},
    {"automl agentstatus", "test", "t", "FlagBool", "false", 0, "", ""},
    {"automl cleanup", "number", "n", "FlagUint32", "5", 2, "", "keep best n sessions"},
    {"automl inspect", "all", "a", "FlagBool", "false", 2, "", "print exited session as well"},
    {"automl inspect", "json-return", "j", "FlagBool", "false", 2, "", "print in JSON format"},
    {"automl inspect", "number", "n", "FlagInt32", "0", 2, "", "show n last created sessions"},
    {"automl inspect", "quiet", "q", "FlagBool", "false", 2, "", "print only name of sessions"},
    {"automl inspect", "verbose", "v", "FlagBool", "false", 2, "", "print more information"},
    {"automl logs", "follow", "f", "FlagBool", "false", 2, "", ""},
    {"automl logs", "tail", "t", "FlagInt32", "0", 2, "", "shows only last n lines"},
    {"automl ps", "all", "a", "FlagBool", "false", 2, "", "include stopped session in the output"},
    {"automl ps", "data", "d", "FlagString", "", 2, "", "filter sessions by dataset"},
    {"automl ps", "last", "n", "FlagUint32", "0", 2, "", "show only the n most recently created sessions"},
    {"automl ps", "quiet", "q", "FlagBool", "false", 2, "", "print only name of sessions"},
    {"automl ps", "search", "s", "FlagString", "", 2, "", "show given sessions only"},
    {"automl ps", "userid", "u", "FlagString", "", 2, "", "filter sessions by user"},
    {"automl rank", "measure", "m", "FlagString", "", 2, "", ""},
    {"automl rank", "num-sessions", "n", "FlagUint32", "5", 2, "", ""},
    {"automl rank", "order", "o", "FlagString", "", 2, "", "change the sort order(ascending or descending)"},
    {"automl rank", "unique", "u", "FlagBool", "false", 2, "", "show one model for one session"},
    {"automl rerun", "config", "c", "FlagString", "", 2, "", ""},
    {"automl rerun", "esm", "", "FlagString", "", 4, "", "Organization ESM Code"},
    {"automl rerun", "is-file", "f", "FlagBool", "false", 2, "", ""},
    {"automl rerun", "test", "t", "FlagBool", "false", 0, "", ""},
    {"automl rerun", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"automl rm", "force", "f", "FlagBool", "false", 2, "", "remove even if session is running"},
    {"automl run", "config", "c", "FlagString", "config.json", 2, "", ""},
    {"automl run", "esm", "", "FlagString", "", 4, "", "Organization ESM Code"},
    {"automl run", "memo", "m", "FlagString", "", 2, "", "simple memo for reference"},
    {"automl run", "test", "t", "FlagBool", "false", 0, "", ""},
    {"automl run", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"automl stop", "force", "f", "FlagBool", "false", 2, "", "terminate automl session immediately"},
    {"dataset board", "json-return", "j", "FlagBool", "false", 4, "", "show leaderboard in JSON format"},
    {"dataset board", "userid", "u", "FlagString", "", 2, "", "show the specified user leaderboard"},
    {"dataset change", "data-loader", "", "FlagString", "", 3, "", "change data_loader.py"},
    {"dataset change", "description", "d", "FlagString", "", 3, "", "change description"},
    {"dataset change", "eval-metric", "e", "FlagString", "", 3, "", "change evaluation.py"},
    {"dataset change", "force", "f", "FlagBool", "false", 3, "", "changing the order, limit and eval_metric options initializes the leaderboard. Use with force option"},
    {"dataset change", "model-size-limit", "", "FlagString", "", 3, "", "change limit of model size"},
    {"dataset change", "order", "o", "FlagString", "", 3, "", "change ordering by ascending or descending"},
    {"dataset change", "pre-mount", "m", "FlagString", "", 2, "", "change local mounted dataset path"},
    {"dataset change", "tags", "t", "FlagString", "", 3, "", "change dataset tag"},
    {"dataset change", "userid", "u", "FlagString", "", 3, "", "users allowed to access"},
    {"dataset change", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"dataset change", "webapp", "w", "FlagString", "", 2, "", "change webapp"},
    {"dataset fs", "all", "a", "FlagBool", "false", 4, "", "list all files (default: limit to 100)"},
    {"dataset fs", "json-return", "j", "FlagBool", "false", 4, "", "show files in JSON format"},
    {"dataset ls", "json-return", "j", "FlagBool", "false", 4, "", "print in JSON format"},
    {"dataset ls", "show-totalsize", "", "FlagBool", "false", 4, "", "display total size at the last line"},
    {"dataset ls", "sort", "s", "FlagBool", "false", 4, "", "sort by dataset size"},
    {"dataset ls", "userid", "u", "FlagString", "", 4, "", "display only the dataset of the user"},
    {"dataset pull", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"dataset push", "all", "a", "FlagBool", "false", 1, "", "download dataset for all possible clusters"},
    {"dataset push", "description", "d", "FlagString", "", 3, "", "dataset's description"},
    {"dataset push", "eval-metric", "e", "FlagString", "accuracy", 3, "", "accuracy, mse or specify your customized file path directly"},
    {"dataset push", "force", "f", "FlagBool", "false", 3, "", "force removal of a dataset from the server"},
    {"dataset push", "leaderboard", "l", "FlagBool", "false", 3, "", "determine whether to use leaderboard or not"},
    {"dataset push", "model-size-limit", "", "FlagString", "-1", 3, "", "size limit for model"},
    {"dataset push", "order", "o", "FlagString", "descending", 3, "", "determine the order in which they appear on the leaderboard"},
    {"dataset push", "pre-mount", "m", "FlagString", "", 2, "", "local mounted dataset path"},
    {"dataset push", "private", "", "FlagBool", "false", 3, "", "do not share data"},
    {"dataset push", "tags", "t", "FlagString", "", 3, "", "dataset tag"},
    {"dataset push", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"dataset push", "webapp", "w", "FlagString", "", 2, "", "dataset webapp"},
    {"dataset rm", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"dataset search", "userid", "u", "FlagString", "", 4, "", "filter by user"},
    {"diff", "github", "g", "FlagBool", "false", 4, "", ""},
    {"download", "single", "s", "FlagString", "", 4, "", "download only one file or directory"},
    {"events", "follow", "f", "FlagBool", "false", 4, "", ""},
    {"events", "tail", "t", "FlagString", "all", 4, "", ""},
    {"fork", "args", "a", "FlagString", "", 4, "", ""},
    {"fork", "checkpoint", "c", "FlagString", "", 4, "", ""},
    {"fork", "cpus", "", "FlagInt32Range", "-1", 4, "-1..56", "number of CPUs to be allocated"},
    {"fork", "esm", "", "FlagString", "", 4, "", "Organization ESM Code"},
    {"fork", "gpus", "g", "FlagInt32Range", "-1", 4, "-1..8", "number of GPUs to be allocated"},
    {"fork", "memory", "", "FlagString", "24G", 4, "", "size of memory needed"},
    {"fork", "shm-size", "", "FlagString", "1G", 4, "", "size of shared memory needed"},
    {"fork", "skip-model-loading", "", "FlagBool", "false", 4, "", "fork a session without loading a model"},
    {"fork", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"gpumonitor", "num-users", "n", "FlagUint32", "5", 2, "", ""},
    {"gpustat", "count", "c", "FlagUint32", "1", 2, "", "collect multiple samples of GPU status"},
    {"gpustat", "delay", "d", "FlagUint32", "1", 2, "", "delay between collecting samples"},
    {"gpustat", "select", "s", "FlagString", "puc", 2, "", "@select"},
    {"infer", "args", "a", "FlagString", "", 2, "", "arguments for python file"},
    {"infer", "dataset", "d", "FlagString", "", 2, "", "name of dataset the model will use"},
    {"infer", "entry", "e", "FlagString", "", 2, "", "overrides an entry point"},
    {"infer", "esm", "", "FlagString", "", 4, "", "Organization ESM Code"},
    {"infer", "gpus", "g", "FlagUint32Range", "1", 2, "0..8", "number of GPUs to be allocated"},
    {"infer", "nfs-output", "", "FlagBool", "false", 2, "", "enable to write result in nfs"},
    {"infer", "num-sessions", "n", "FlagUint32", "1", 2, "", "number of inference sessions"},
    {"infer", "realm", "r", "FlagBool", "false", 2, "", "using the realm resource instead of the common"},
    {"infer", "target", "", "FlagString", "", 0, "", "specify the target's address"},
    {"infer", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"inspect", "json-return", "j", "FlagBool", "false", 4, "", "print in JSON format"},
    {"inspect", "size", "", "FlagBool", "false", 4, "", ""},
    {"logs", "follow", "f", "FlagBool", "false", 4, "", ""},
    {"logs", "since", "s", "FlagString", "", 4, "", ""},
    {"logs", "tail", "t", "FlagString", "all", 4, "", ""},
    {"logs", "timestamps", "", "FlagBool", "false", 4, "", "show timestamps"},
    {"model cleanup", "number", "n", "FlagUint32", "5", 2, "", "keep best n sessions"},
    {"model ls", "json-return", "j", "FlagBool", "false", 4, "", "print in JSON format"},
    {"model ls", "quiet", "q", "FlagBool", "false", 2, "", "print only name of models"},
    {"model pull", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"plot", "append", "a", "FlagString", "", 2, "", "append new session data on existing graph"},
    {"plot", "sampling", "s", "FlagString", "0.3", 2, "", "display sampled data only"},
    {"plot", "server-option", "o", "FlagUint32", "0", 2, "", "0: both, 1: only tensorboard, 2: only visdom (default 0)"},
    {"plot", "tail", "t", "FlagUint32", "0", 2, "", ""},
    {"ps", "all", "a", "FlagBool", "false", 4, "", "include stopped session in the output"},
    {"ps", "automl", "", "FlagBool", "false", 1, "", "show sessions generated by AutoML"},
    {"ps", "data", "d", "FlagString", "", 4, "", "filter sessions by dataset"},
    {"ps", "json-return", "j", "FlagBool", "false", 4, "", "print in JSON format"},
    {"ps", "last", "n", "FlagUint32", "0", 4, "", "show only the n most recently created sessions"},
    {"ps", "quiet", "q", "FlagBool", "false", 2, "", "print only name of sessions"},
    {"ps", "search", "s", "FlagString", "", 4, "", "show given sessions only"},
    {"ps", "since", "", "FlagUint32", "0", 4, "", "show ps result since"},
    {"ps", "size", "", "FlagBool", "false", 4, "", "sort sessions by size"},
    {"ps", "userid", "u", "FlagString", "", 2, "", "filter sessions by user"},
    {"ps", "verbose", "v", "FlagCount", "0", 2, "1:0-2;3:0-0", "show detailed information"},
    {"publish", "build-server", "", "FlagString", "", 2, "", "proceed the build on the remote build server"},
    {"publish", "namespace", "", "FlagString", "", 2, "", "specify namespace if registry is not default"},
    {"publish", "password", "", "FlagString", "", 2, "", "specify password if registry is not default"},
    {"publish", "registry", "", "FlagString", "", 2, "", "specify registry where to push docker image"},
    {"publish", "username", "", "FlagString", "", 2, "", "specify username if registry is not default"},
    {"publish", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"pull", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"rm", "force", "f", "FlagBool", "false", 4, "", "force removing running session(s)"},
    {"run", "args", "a", "FlagString", "", 4, "", "arguments for python file"},
    {"run", "cpus", "c", "FlagUint32Range", "2", 4, "1..56", "number of CPUs to be allocated"},
    {"run", "dataset", "d", "FlagStringMultiple", "[]", 4, "", "dataset required by the session"},
    {"run", "entry", "e", "FlagString", "main.py", 4, "", "main python file to execute"},
    {"run", "esm", "", "FlagString", "", 4, "", "Organization ESM Code"},
    {"run", "gpu-driver-version", "", "FlagString", "", 2, "", "specify the minimum GPU driver version"},
    {"run", "gpu-model", "", "FlagStringChoice", "", 2, "choices:,P40,V100", "specify GPU model (available options: P40, V100)"},
    {"run", "gpus", "g", "FlagUint32Range", "1", 4, "0..8", "number of GPUs to be allocated"},
    {"run", "interactive", "i", "FlagBool", "false", 4, "", "print logs to the terminal and remove the session after it stops"},
    {"run", "jupyter", "j", "FlagBool", "false", 2, "", "create VREX Jupyter session"},
    {"run", "memo", "m", "FlagString", "", 4, "", "simple memo for reference"},
    {"run", "memory", "", "FlagString", "24G", 4, "", "size of memory needed"},
    {"run", "nfs-output", "", "FlagBool", "false", 2, "", "enable to write result in nfs"},
    {"run", "num-nodes", "n", "FlagUint32", "1", 2, "", "request multiple nodes (EXPERIMENTAL)"},
    {"run", "realm", "r", "FlagBool", "false", 2, "", "using the realm resource instead of the common"},
    {"run", "shm-size", "", "FlagString", "1G", 4, "", "size of shared memory needed"},
    {"run", "target", "", "FlagString", "", 0, "", "specify the target's address"},
    {"run", "verbose", "v", "FlagBool", "false", 2, "", ""},
    {"status", "json-return", "j", "FlagBool", "false", 2, "", "print in JSON format"},
    {"status", "realm", "r", "FlagBool", "false", 4, "", "using the realm resource instead of the common"},
    {"status", "show-all", "a", "FlagBool", "false", 2, "", "show blocked resource"},
    {"status", "verbose", "v", "FlagCount", "0", 4, "1:0-4;2:0-2", "show detailed information"},
    {"stop", "signal-timeout", "t", "FlagUint32", "0", 4, "", ""},
    {"stop", "stop-children", "", "FlagBool", "false", 2, "", ""},
    {"submit", "entry", "e", "FlagString", "", 4, "", "overrides an entry point"},
    {"submit", "esm", "", "FlagString", "", 4, "", "Organization ESM Code"},
    {"submit", "realm", "r", "FlagBool", "false", 2, "", "using the realm resource instead of the common"},
    {"submit", "test", "t", "FlagBool", "false", 4, "", "test a submit"},
    {"submit", "verbose", "v", "FlagBool", "false", 2, "", ""},
};
// clang-format on

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  // The separator goes in front of each part except the first, so none trails and an empty list
  // gives "". Empty parts still count: "", "P40", "V100" with "," become ",P40,V100".
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
  return out;
}

// "0-k" for the levels 0..k, otherwise the members in braces.
std::string LevelsText(const SetUint8* levels) {
  // No expected text is "absent", so an entry without a level set fails the comparison with a
  // readable value instead of dereferencing null.
  if (!levels) return "absent";
  std::vector<uint8_t> sorted = levels->GetAllAsSortedSlice();
  // An empty set must not count as a run, since back() on an empty vector is undefined. It falls
  // through to the braces and yields "{}".
  bool run = !sorted.empty();
  // In a sorted list without duplicates, each value equals its index exactly when the levels start
  // at 0 and have no gap. Levels 0, 1, 2 give "0-2"; levels 0, 2 fail at index 1 and give "{0,2}";
  // levels 1, 2 fail at once and give "{1,2}".
  for (size_t i = 0; i < sorted.size(); ++i) run = run && sorted[i] == i;
  if (run) return "0-" + std::to_string(sorted.back());
  std::vector<std::string> parts;
  // to_string promotes the uint8_t to int, so the level appears as a number; appending the value
  // itself to a string would add it as a character.
  for (uint8_t v : sorted) parts.push_back(std::to_string(v));
  return "{" + Join(parts, ",") + "}";
}

// Picks the concrete class from the reported kind and casts by reference. If an object reports a
// kind that its class doesn't match, the dynamic_cast throws std::bad_cast and the test fails, so
// the kind tag is checked along with the default. Range options have their own cases because they
// are separate kinds with their own classes.
std::string DefaultText(const Flag& flag) {
  switch (flag.GetKind()) {
    case FlagKind::kBool:
      // Spelled out because to_string on a bool would give "1" or "0", which could be mistaken for
      // a numeric default.
      return dynamic_cast<const FlagBool&>(flag).GetDefaultValue() ? "true" : "false";
    case FlagKind::kInt32:
      return std::to_string(dynamic_cast<const FlagInt32&>(flag).GetDefaultValue());
    case FlagKind::kUint32:
      return std::to_string(dynamic_cast<const FlagUint32&>(flag).GetDefaultValue());
    case FlagKind::kString:
      return dynamic_cast<const FlagString&>(flag).GetDefaultValue();
    case FlagKind::kCount:
      return std::to_string(dynamic_cast<const FlagCount&>(flag).GetDefaultValue());
    case FlagKind::kStringMultiple:
      // The brackets keep an empty list apart from an empty string: "run --dataset" has the
      // default "[]", while a string option without a default gives "".
      return "[" + Join(dynamic_cast<const FlagStringMultiple&>(flag).GetDefaultValue(), ",") + "]";
    case FlagKind::kStringChoice:
      return dynamic_cast<const FlagStringChoice&>(flag).GetDefaultValue();
    case FlagKind::kInt32Range:
      return std::to_string(dynamic_cast<const FlagInt32Range&>(flag).GetDefaultValue());
    case FlagKind::kUint32Range:
      return std::to_string(dynamic_cast<const FlagUint32Range&>(flag).GetDefaultValue());
  }
  // Reached only for a kind without a case above. The switch has no default branch, so compilers
  // that check enum switches can point out a newly added kind.
  return "?";
}

// Covers what DefaultText leaves out: the limits that only some kinds carry. A new kind with
// limits of its own needs a case here; otherwise it lands in the default branch and its limits are
// compared as "".
std::string ExtraText(const Flag& flag) {
  switch (flag.GetKind()) {
    case FlagKind::kInt32Range: {
      const auto& f = dynamic_cast<const FlagInt32Range&>(flag);
      // The lower bound may be negative: "fork --cpus" gives "-1..56", and its default of -1 is
      // inside that range.
      return std::to_string(f.GetMin()) + ".." + std::to_string(f.GetMax());
    }
    case FlagKind::kUint32Range: {
      const auto& f = dynamic_cast<const FlagUint32Range&>(flag);
      return std::to_string(f.GetMin()) + ".." + std::to_string(f.GetMax());
    }
    case FlagKind::kStringChoice:
      // Sorting gives the choices a fixed order, so the expected text doesn't depend on how the
      // set stores them.
      return "choices:" +
             Join(dynamic_cast<const FlagStringChoice&>(flag).GetChoices().GetAllAsSortedSlice(),
                  ",");
    case FlagKind::kCount: {
      std::vector<std::string> parts;
      // The parts follow the iteration order of the container, and the expected rows list the
      // counts in ascending order. For "ps --verbose" the entries are count 1 with levels 0 to 2
      // and count 3 with level 0 alone, which gives "1:0-2;3:0-0". A count without an entry, here
      // 2, simply doesn't show up.
      for (const auto& [count, levels] :
           dynamic_cast<const FlagCount&>(flag).GetCountRequiredLevels()) {
        // The address of a map value is never null, so "absent" can't occur here; a count with an
        // empty level set would show as "{}".
        parts.push_back(std::to_string(count) + ":" + LevelsText(&levels));
      }
      return Join(parts, ";");
    }
    default:
      return "";
  }
}

TEST(CatalogTableTest, CommandsMatchTheExpectedList) {
  const Catalog catalog = BuildAvailableCommands();
  // Equal sizes plus a successful lookup of every row mean that the catalog has no command beyond
  // the table, given that no path is listed twice. The literal is checked against both sides, so
  // adding a command means changing the catalog, the table and this number.
  EXPECT_EQ(catalog.size(), 74u);
  EXPECT_EQ(std::size(kExpectedCommands), 74u);
  for (const ExpectedCommand& want : kExpectedCommands) {
    // Adds the path to each failure message in this pass of the loop; without it a mismatch in a
    // bare number wouldn't show which command it came from.
    SCOPED_TRACE(want.path);
    const ArgumentsAndFlags* entry = FindCommand(catalog, want.path);
    // ASSERT leaves the test function, which keeps the lines below from dereferencing null. It
    // also means that the rows after a command that isn't found go unchecked in that run.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Function, want.function);
    EXPECT_EQ(entry->NumberOfArguments, want.arguments);
    EXPECT_EQ(entry->NumberOfSessionArguments, want.sessionArguments);
    // The level set is optional, so it is passed as a pointer that is null when there is none.
    // LevelsText then returns "absent", which can't equal the "0-k" text.
    EXPECT_EQ(LevelsText(entry->RequiredLevels ? &*entry->RequiredLevels : nullptr),
              "0-" + std::to_string(want.maxLevel));
    std::vector<std::string> names;
    // Names are taken in the iteration order of Flags, so the comparison below holds only if that
    // order is ascending, like the table's strings. One joined string catches extra, lacking and
    // renamed options together.
    for (const auto& [name, flag] : entry->Flags) names.push_back(name);
    EXPECT_EQ(Join(names, " "), want.options);
  }
}

TEST(CatalogTableTest, OptionsMatchTheExpectedList) {
  const Catalog catalog = BuildAvailableCommands();
  // Options are totalled over all commands because the option table is one flat list. An option
  // present in the catalog but not in the table is noticed only through this total, as the loop
  // below visits nothing but table rows.
  size_t total = 0;
  for (const auto& [path, entry] : catalog) total += entry.Flags.size();
  EXPECT_EQ(total, std::size(kExpectedOptions));
  for (const ExpectedOption& want : kExpectedOptions) {
    // Shows the option as a user would type it, for example "run --gpus", since names such as
    // "verbose" occur under many commands.
    SCOPED_TRACE(std::string(want.command) + " --" + want.name);
    const ArgumentsAndFlags* entry = FindCommand(catalog, want.command);
    ASSERT_NE(entry, nullptr);
    const Flag* flag = FindFlag(*entry, want.name);
    ASSERT_NE(flag, nullptr);
    // The option was found by this name, but the object also stores a long name of its own; the
    // two have to agree.
    EXPECT_EQ(flag->GetLongFlag(), want.name);
    EXPECT_EQ(flag->GetShortFlag(), want.shortName);
    EXPECT_EQ(FlagKindName(flag->GetKind()), want.kind);
    EXPECT_EQ(DefaultText(*flag), want.defaultValue);
    // Unlike the command's set, this one already comes as a pointer, and a null again turns into
    // "absent".
    EXPECT_EQ(LevelsText(flag->GetRequiredLevels()), "0-" + std::to_string(want.maxLevel));
    EXPECT_EQ(ExtraText(*flag), want.extra);
    // The marker stands in for the multi-line text so that the table row stays on one line; any
    // other help text is compared as written.
    EXPECT_EQ(flag->GetHelpMessage(),
              std::string(want.help) == "@select" ? kSelectHelp : want.help);
  }
}

// The argument-rule pairs, counted over the whole table.
TEST(CatalogTableTest, ArgumentRuleCombinations) {
  std::map<std::pair<int, int>, int> counts;
  // The loop keeps the returned catalog alive until it ends, so no named variable is needed.
  for (const auto& [path, entry] : BuildAvailableCommands()) {
    // operator[] creates a pair at zero when it is first seen, so the increment needs no separate
    // setup.
    ++counts[{entry.NumberOfArguments, entry.NumberOfSessionArguments}];
  }
  // The counts add up to 74, one for each command. Comparing whole maps also catches a pair that
  // isn't listed, because it would appear as an extra key. For example {4, 2} stands at 5 for
  // "automl rm", "automl stop", "plot", "rm" and "stop"; changing the rule of one command moves
  // two counts, so both have to be updated.
  const std::map<std::pair<int, int>, int> want = {
      {{1, 1}, 26}, {{3, 3}, 13}, {{5, 3}, 8}, {{4, 1}, 8}, {{3, 1}, 7}, {{4, 2}, 5},
      {{5, 1}, 2},  {{7, 3}, 2},  {{5, 5}, 1}, {{6, 3}, 1}, {{8, 3}, 1}};
  EXPECT_EQ(counts, want);
}

TEST(CatalogTableTest, EveryParentIsAGroupInTheTable) {
  const Catalog catalog = BuildAvailableCommands();
  for (const auto& [path, entry] : catalog) {
    // Cutting at the last blank gives the direct parent: "ban ip add" leads to "ban ip". That path
    // is itself an entry, so its own turn in the loop checks "ban", and in this way every ancestor
    // is covered without walking up the path.
    size_t blank = path.rfind(' ');
    // A path without a blank is a top-level command and has no parent to check.
    if (blank == std::string::npos) continue;
    const ArgumentsAndFlags* parent = FindCommand(catalog, path.substr(0, blank));
    ASSERT_NE(parent, nullptr) << path;
    // A parent only groups its subcommands and so must carry no function of its own. In the
    // command table these are the rows with function 1.
    EXPECT_EQ(parent->Function, FunctionNone) << path;
  }
}

TEST(CatalogTableTest, LookupIsByExactPath) {
  Catalog catalog = BuildAvailableCommands();
  EXPECT_NE(FindCommand(catalog, "ban ip add"), nullptr);
  for (const char* missing : {"PS", "ps ", " ps", "ban  ip add", "ban ip ad", "login", ""}) {
    EXPECT_EQ(FindCommand(catalog, missing), nullptr) << '"' << missing << '"';
  }
  const ArgumentsAndFlags& run = *FindCommand(catalog, "run");
  EXPECT_EQ(FindFlag(run, "gpu"), nullptr);
  EXPECT_NE(FindFlagAs<FlagUint32Range>(run, "gpus"), nullptr);
  EXPECT_EQ(FindFlagAs<FlagUint32>(run, "gpus"), nullptr);  // a range is its own kind
  ASSERT_NE(FindFlagByShort(run, 'e'), nullptr);
  EXPECT_EQ(FindFlagByShort(run, 'e')->GetLongFlag(), "entry");
  EXPECT_EQ(FindFlagByShort(run, 'E'), nullptr);
  EXPECT_EQ(FindFlagByShort(run, '\0'), nullptr);
}

// Option objects belong to one command: a value written into one never shows in another, nor in
// a second build; the process-wide catalog is one object.
TEST(CatalogTableTest, OptionValuesAreNotShared) {
  // Not const, because a value is written through the pointer found in this catalog.
  Catalog first = BuildAvailableCommands();
  Catalog second = BuildAvailableCommands();
  FindFlagAs<FlagBool>(*FindCommand(first, "run"), "verbose")->SetValue(true);
  // Same build, other command: "infer" has a "verbose" of the same kind and default, so one object
  // shared between the two commands would show true here.
  EXPECT_FALSE(FindFlagAs<FlagBool>(*FindCommand(first, "infer"), "verbose")->GetValue());
  // Same command, other build: this would be true if the builds handed out common option objects.
  EXPECT_FALSE(FindFlagAs<FlagBool>(*FindCommand(second, "run"), "verbose")->GetValue());

  // Addresses are compared, not contents, so a function that built a fresh but equal catalog on
  // each call would fail. A value set on an option of this catalog therefore stays visible to
  // everyone who uses it.
  EXPECT_EQ(&AvailableCommands(), &AvailableCommands());
  // The overload without a catalog argument searches the process-wide one, so both calls must give
  // the very same entry.
  EXPECT_EQ(FindCommand("run"), FindCommand(AvailableCommands(), "run"));
}

// Visibility by level: only membership in the level sets decides.
TEST(CatalogTableTest, LevelFourSeesNoPrivilegedCommand) {
  const Catalog catalog = BuildAvailableCommands();
  // None of these goes beyond level 2 in the command table. Groups are listed next to their
  // subcommands since each entry has its own level set: "automl" and "automl run" both stop at 1
  // and are checked separately.
  for (const char* path : {"sh", "exec", "download", "ban", "ban ip add", "automl", "automl run",
                           "permission", "gpustat"}) {
    EXPECT_FALSE(FindCommand(catalog, path)->AllowsLevel(4)) << path;
  }
  // These have levels 0 to 4, so 4 is the last level still admitted; "dataset" shows that a group
  // can be open too.
  for (const char* path : {"ps", "run", "dataset", "whoami"}) {
    EXPECT_TRUE(FindCommand(catalog, path)->AllowsLevel(4)) << path;
  }
  // The arguments of CountAllowed are the count and then the level. "ps --verbose" has entries for
  // counts 1 and 3 only, so 3 is allowed at level 0 while 2 is refused even there: a count needs
  // its own entry and isn't covered by a higher one.
  const auto* psVerbose = FindFlagAs<FlagCount>(*FindCommand(catalog, "ps"), "verbose");
  EXPECT_TRUE(psVerbose->CountAllowed(3, 0));
  EXPECT_FALSE(psVerbose->CountAllowed(2, 0));
  // Here count 1 admits levels 0 to 4 and count 2 levels 0 to 2. So count 1 at level 4 passes,
  // count 2 at level 3 fails because the level is too high, and count 3 fails at level 0 because
  // it has no entry.
  const auto* statusVerbose = FindFlagAs<FlagCount>(*FindCommand(catalog, "status"), "verbose");
  EXPECT_TRUE(statusVerbose->CountAllowed(1, 4));
  EXPECT_FALSE(statusVerbose->CountAllowed(2, 3));
  EXPECT_FALSE(statusVerbose->CountAllowed(3, 0));
}

}  // namespace
}  // namespace vrex::protocol
