// The command table: every command with its execution kind, argument rules, levels and options.
// Kept as one piece of data, one row per command and per option, in the order
//   option:  name, one-letter name ("" for none), default, levels, kind extras, help text
// Every row builds its own option objects and level sets, so no two commands share one.
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "protocol/catalog_builder.h"

namespace vrex::protocol {
namespace {

// The levels 0..k: a user of level k or more privileged.
SetUint8 UpTo(uint8_t k) {
  // The table asks for the same few sets hundreds of times; each is built once.
  static std::array<std::optional<SetUint8>, 256> built;
  // The array has a slot for each uint8_t value, so k is a valid index whatever it is. A slot is
  // filled at its first request: UpTo(2) pushes 0, 1 and 2 and keeps that set, and the next
  // UpTo(2) skips this block.
  if (!built[k]) {
    std::vector<uint8_t> levels;
    for (uint8_t level = 0; level <= k; ++level) levels.push_back(level);
    built[k] = NewSetUint8(levels);
  }
  // Returned by value, so the caller can move its copy into an option or a command while the
  // stored set stays intact for the next row.
  return *built[k];
}

using FlagPtr = std::unique_ptr<Flag>;

// These helpers fix the order in which a row is read: the help text comes last, though the option
// constructors take it third, before the levels. Each string or set argument is moved just once,
// so the order in which the constructor's arguments are evaluated does not matter.
FlagPtr Bool(std::string name, std::string letter, bool def, SetUint8 levels, std::string help) {
  return std::make_unique<FlagBool>(std::move(name), std::move(letter), std::move(help),
                                    std::move(levels), def);
}
FlagPtr Int32(std::string name, std::string letter, int32_t def, SetUint8 levels,
              std::string help) {
  return std::make_unique<FlagInt32>(std::move(name), std::move(letter), std::move(help),
                                     std::move(levels), def);
}
FlagPtr Uint32(std::string name, std::string letter, uint32_t def, SetUint8 levels,
               std::string help) {
  return std::make_unique<FlagUint32>(std::move(name), std::move(letter), std::move(help),
                                      std::move(levels), def);
}
// Serves also for values that look numeric but carry a unit or a word, such as "24G" for memory or
// "all" for tail.
FlagPtr String(std::string name, std::string letter, std::string def, SetUint8 levels,
               std::string help) {
  return std::make_unique<FlagString>(std::move(name), std::move(letter), std::move(help),
                                      std::move(levels), std::move(def));
}
FlagPtr StringMultiple(std::string name, std::string letter, std::vector<std::string> def,
                       SetUint8 levels, std::string help) {
  return std::make_unique<FlagStringMultiple>(std::move(name), std::move(letter), std::move(help),
                                              std::move(levels), std::move(def));
}
// countLevels pairs a count with a level set for it, beside the option's own set. AddOption checks
// the option's set for repeated values first, then the set of each count.
FlagPtr Count(std::string name, std::string letter, int64_t def, SetUint8 levels,
              FlagCount::CountLevels countLevels, std::string help) {
  return std::make_unique<FlagCount>(std::move(name), std::move(letter), std::move(help),
                                     std::move(levels), def, std::move(countLevels));
}
FlagPtr Choice(std::string name, std::string letter, std::string def, SetUint8 levels,
               SetString choices, std::string help) {
  return std::make_unique<FlagStringChoice>(std::move(name), std::move(letter), std::move(help),
                                            std::move(levels), std::move(def), std::move(choices));
}
// The bounds follow the levels here, while the constructor takes them last. The signed form is
// needed where a range reaches below zero, as in "fork", whose gpus go from -1 to 8.
FlagPtr Int32Range(std::string name, std::string letter, int32_t def, SetUint8 levels, int32_t min,
                   int32_t max, std::string help) {
  return std::make_unique<FlagInt32Range>(std::move(name), std::move(letter), std::move(help),
                                          std::move(levels), def, min, max);
}
// For ranges that start at 0 or above, such as 0 to 8 for the gpus of "run". A range that has to
// admit -1 needs Int32Range, since -1 converted to uint32_t is 4294967295.
FlagPtr Uint32Range(std::string name, std::string letter, uint32_t def, SetUint8 levels,
                    uint32_t min, uint32_t max, std::string help) {
  return std::make_unique<FlagUint32Range>(std::move(name), std::move(letter), std::move(help),
                                           std::move(levels), def, min, max);
}

constexpr MatchedFunctionType kGroup = FunctionNone;
constexpr MatchedFunctionType kInteractive = FunctionExecuteInteractive;
constexpr MatchedFunctionType kRun = FunctionRun;
constexpr MatchedFunctionType kUpload = FunctionUploadDataset;
constexpr MatchedFunctionType kDownload = FunctionDownloadFiles;
constexpr MatchedFunctionType kInternal = FunctionInternal;

// Help of gpustat's select option, whose value is a string of these letters: the default "puc"
// names power and temperature, utilization, and clocks. A metric added or removed has to be
// changed here too.
const char* const kGpustatSelectHelp =
    "selection of metrics\n"
    "the following metrics are available:\n"
    "p - Power Usage and Temperature\n"
    "u - Utilization\n"
    "c - Proc and Mem Clocks\n"
    "v - Power and Thermal Violations\n"
    "m - FB and Bar1 Memory\n"
    "e - ECC Errors and PCIe Replay errors\n"
    "t - PCIE Rx and Tx Throughput\n";

}  // namespace

// Each call files one row. Command() looks at the command's levels, then files the options from
// left to right, then the path, so a row's defects are met in that order. The catalog is a map, so
// the order of rows changes no lookup; it only decides which of two rows with the same path is
// kept, namely the first. A builder is to be filled once: a second fill would give "automl", the
// first path here, as duplicated.
void FillAvailableCommands(CatalogBuilder& c) {
  // clang-format off
  c.Command("automl", kGroup, NoArguments, NoArguments, UpTo(1));
  // A path is a whole key, so this row takes nothing from the "automl" row above and states its
  // own levels: the group admits 0 and 1, this command only 0. The options' sets reach to 2, but
  // AllowsLevel looks at the command's set alone, so it refuses level 1 here. The one argument is
  // not a session name, unlike that of "automl logs".
  c.Command("automl agentlogs", kInteractive, OneArgument, NoArguments, UpTo(0),
      Bool("follow", "f", false, UpTo(2), ""),
      Int32("tail", "t", 0, UpTo(2), "shows only last n lines"));
  c.Command("automl agentstatus", kInteractive, NoArguments, NoArguments, UpTo(0),
      Bool("test", "t", false, UpTo(0), ""));
  // The first rule counts the positional arguments, the second tells which of them are session
  // names: here there is one, and it names a session.
  c.Command("automl cleanup", kInteractive, OneArgument, OneArgument, UpTo(1),
      Uint32("number", "n", 5, UpTo(2), "keep best n sessions"));
  c.Command("automl inspect", kInteractive, OneArgument, OneArgument, UpTo(1),
      Bool("all", "a", false, UpTo(2), "print exited session as well"),
      Bool("json-return", "j", false, UpTo(2), "print in JSON format"),
      Int32("number", "n", 0, UpTo(2), "show n last created sessions"),
      Bool("quiet", "q", false, UpTo(2), "print only name of sessions"),
      Bool("verbose", "v", false, UpTo(2), "print more information"));
  c.Command("automl logs", kInteractive, OneArgument, OneArgument, UpTo(1),
      Bool("follow", "f", false, UpTo(2), ""),
      Int32("tail", "t", 0, UpTo(2), "shows only last n lines"));
  c.Command("automl memo", kInteractive, TwoArguments, OneArgument, UpTo(1));
  // Many of these options appear again in "ps", but as separate objects, so a change in one row
  // does not reach the other. The levels differ as well: "all" is open to 0 to 2 here and to 0 to
  // 4 there.
  c.Command("automl ps", kInteractive, NoArguments, NoArguments, UpTo(1),
      Bool("all", "a", false, UpTo(2), "include stopped session in the output"),
      String("data", "d", "", UpTo(2), "filter sessions by dataset"),
      Uint32("last", "n", 0, UpTo(2), "show only the n most recently created sessions"),
      Bool("quiet", "q", false, UpTo(2), "print only name of sessions"),
      String("search", "s", "", UpTo(2), "show given sessions only"),
      String("userid", "u", "", UpTo(2), "filter sessions by user"));
  c.Command("automl rank", kInteractive, OneArgument, OneArgument, UpTo(1),
      String("measure", "m", "", UpTo(2), ""),
      Uint32("num-sessions", "n", 5, UpTo(2), ""),
      String("order", "o", "", UpTo(2), "change the sort order(ascending or descending)"),
      Bool("unique", "u", false, UpTo(2), "show one model for one session"));
  // esm carries the levels 0 to 4 in every row that has it, whatever the command admits; here that
  // is level 0 alone. No rows share an option object, so a change to esm means editing each of
  // them.
  c.Command("automl rerun", kRun, OneArgument, OneArgument, UpTo(0),
      String("config", "c", "", UpTo(2), ""),
      String("esm", "", "", UpTo(4), "Organization ESM Code"),
      Bool("is-file", "f", false, UpTo(2), ""),
      Bool("test", "t", false, UpTo(0), ""),
      Bool("verbose", "v", false, UpTo(2), ""));
  // AllArguments belongs to the session rule only. With OneOrMoreArguments as the count, "automl
  // rm a b c" names three sessions.
  c.Command("automl rm", kInteractive, OneOrMoreArguments, AllArguments, UpTo(1),
      Bool("force", "f", false, UpTo(2), "remove even if session is running"));
  c.Command("automl run", kRun, NoArguments, NoArguments, UpTo(1),
      String("config", "c", "config.json", UpTo(2), ""),
      String("esm", "", "", UpTo(4), "Organization ESM Code"),
      String("memo", "m", "", UpTo(2), "simple memo for reference"),
      Bool("test", "t", false, UpTo(0), ""),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("automl stop", kInteractive, OneOrMoreArguments, AllArguments, UpTo(1),
      Bool("force", "f", false, UpTo(2), "terminate automl session immediately"));
  c.Command("backup", kInteractive, OneArgument, OneArgument, UpTo(2));
  // Groups nest: "ban ip add" has a group row for "ban" and another for "ban ip", since each
  // prefix is a path of its own. The level set is repeated on each row because filing a
  // sub-command copies nothing from its group.
  c.Command("ban", kGroup, NoArguments, NoArguments, UpTo(0));
  c.Command("ban allocation", kGroup, NoArguments, NoArguments, UpTo(0));
  c.Command("ban allocation add", kInternal, OneOrMoreArguments, NoArguments, UpTo(0));
  c.Command("ban allocation ls", kInternal, NoArguments, NoArguments, UpTo(0));
  c.Command("ban allocation rm", kInternal, OneOrMoreArguments, NoArguments, UpTo(0));
  c.Command("ban ip", kGroup, NoArguments, NoArguments, UpTo(0));
  c.Command("ban ip add", kInternal, OneOrMoreArguments, NoArguments, UpTo(0));
  c.Command("ban ip ls", kInternal, NoArguments, NoArguments, UpTo(0));
  c.Command("ban ip rm", kInternal, OneOrMoreArguments, NoArguments, UpTo(0));
  c.Command("ban user", kGroup, NoArguments, NoArguments, UpTo(0));
  c.Command("ban user add", kInternal, OneOrMoreArguments, NoArguments, UpTo(0));
  c.Command("ban user ls", kInternal, NoArguments, NoArguments, UpTo(0));
  c.Command("ban user rm", kInternal, OneOrMoreArguments, NoArguments, UpTo(0));
  c.Command("command", kInteractive, OneArgument, OneArgument, UpTo(4));
  c.Command("conf", kInternal, NoArguments, NoArguments, UpTo(4));
  c.Command("credit", kInteractive, NoArguments, NoArguments, UpTo(4));
  c.Command("dataset", kGroup, NoArguments, NoArguments, UpTo(4));
  c.Command("dataset board", kInteractive, OneArgument, NoArguments, UpTo(4),
      Bool("json-return", "j", false, UpTo(4), "show leaderboard in JSON format"),
      String("userid", "u", "", UpTo(2), "show the specified user leaderboard"));
  // One-letter names must differ within a command, because FindFlagByShort returns the first match
  // in the order of the long names. Here d is description and m is pre-mount, so data-loader and
  // model-size-limit cannot use their initials.
  c.Command("dataset change", kInteractive, OneArgument, NoArguments, UpTo(3),
      String("data-loader", "", "", UpTo(3), "change data_loader.py"),
      String("description", "d", "", UpTo(3), "change description"),
      String("eval-metric", "e", "", UpTo(3), "change evaluation.py"),
      Bool("force", "f", false, UpTo(3), "changing the order, limit and eval_metric options initializes the leaderboard. Use with force option"),
      String("model-size-limit", "", "", UpTo(3), "change limit of model size"),
      String("order", "o", "", UpTo(3), "change ordering by ascending or descending"),
      String("pre-mount", "m", "", UpTo(2), "change local mounted dataset path"),
      String("tags", "t", "", UpTo(3), "change dataset tag"),
      String("userid", "u", "", UpTo(3), "users allowed to access"),
      Bool("verbose", "v", false, UpTo(2), ""),
      String("webapp", "w", "", UpTo(2), "change webapp"));
  c.Command("dataset fs", kInteractive, OneArgument, NoArguments, UpTo(4),
      Bool("all", "a", false, UpTo(4), "list all files (default: limit to 100)"),
      Bool("json-return", "j", false, UpTo(4), "show files in JSON format"));
  c.Command("dataset ls", kInteractive, NoArguments, NoArguments, UpTo(4),
      Bool("json-return", "j", false, UpTo(4), "print in JSON format"),
      Bool("show-totalsize", "", false, UpTo(4), "display total size at the last line"),
      Bool("sort", "s", false, UpTo(4), "sort by dataset size"),
      String("userid", "u", "", UpTo(4), "display only the dataset of the user"));
  // The same kind and count as "pull", but neither argument is a session name here, while "pull"
  // has one.
  c.Command("dataset pull", kDownload, TwoArguments, NoArguments, UpTo(2),
      Bool("verbose", "v", false, UpTo(2), ""));
  // Three level sets meet in this row: the command and most options admit 0 to 3, while pre-mount,
  // verbose and webapp stop at 2 and all stops at 1. A Choice would not fit eval-metric, whose
  // help admits a file path beside accuracy and mse. The "-1" of model-size-limit is text, since
  // the option is a String.
  c.Command("dataset push", kUpload, TwoArguments, NoArguments, UpTo(3),
      Bool("all", "a", false, UpTo(1), "download dataset for all possible clusters"),
      String("description", "d", "", UpTo(3), "dataset's description"),
      String("eval-metric", "e", "accuracy", UpTo(3), "accuracy, mse or specify your customized file path directly"),
      Bool("force", "f", false, UpTo(3), "force removal of a dataset from the server"),
      Bool("leaderboard", "l", false, UpTo(3), "determine whether to use leaderboard or not"),
      String("model-size-limit", "", "-1", UpTo(3), "size limit for model"),
      String("order", "o", "descending", UpTo(3), "determine the order in which they appear on the leaderboard"),
      String("pre-mount", "m", "", UpTo(2), "local mounted dataset path"),
      Bool("private", "", false, UpTo(3), "do not share data"),
      String("tags", "t", "", UpTo(3), "dataset tag"),
      Bool("verbose", "v", false, UpTo(2), ""),
      String("webapp", "w", "", UpTo(2), "dataset webapp"));
  c.Command("dataset rm", kInteractive, OneArgument, NoArguments, UpTo(3),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("dataset search", kInteractive, OneArgument, NoArguments, UpTo(4),
      String("userid", "u", "", UpTo(4), "filter by user"));
  c.Command("dataset users", kInteractive, OneArgument, NoArguments, UpTo(3));
  // Both arguments name sessions, so the count and the session rule are the same constant.
  c.Command("diff", kInteractive, TwoArguments, TwoArguments, UpTo(4),
      Bool("github", "g", false, UpTo(4), ""));
  c.Command("download", kDownload, TwoArguments, OneArgument, UpTo(2),
      String("single", "s", "", UpTo(4), "download only one file or directory"));
  // tail is text here, with the word "all" as its default, while the tail of "automl logs" is an
  // Int32 with default 0. Code that fetches it with FindFlagAs must ask for the kind of this
  // command's row, or it gets nullptr.
  c.Command("events", kInteractive, OneArgument, OneArgument, UpTo(4),
      Bool("follow", "f", false, UpTo(4), ""),
      String("tail", "t", "all", UpTo(4), ""));
  // One session name and at least one further argument, with no upper limit.
  c.Command("exec", kInteractive, TwoOrMoreArguments, OneArgument, UpTo(2));
  // cpus and gpus start at -1, which is also their default, so they are Int32Range. "run" files
  // the same two names as Uint32Range, with 1 to 56 and 0 to 8, so the kind to ask for depends on
  // the command.
  c.Command("fork", kInteractive, OneArgument, OneArgument, UpTo(4),
      String("args", "a", "", UpTo(4), ""),
      String("checkpoint", "c", "", UpTo(4), ""),
      Int32Range("cpus", "", -1, UpTo(4), -1, 56, "number of CPUs to be allocated"),
      String("esm", "", "", UpTo(4), "Organization ESM Code"),
      Int32Range("gpus", "g", -1, UpTo(4), -1, 8, "number of GPUs to be allocated"),
      String("memory", "", "24G", UpTo(4), "size of memory needed"),
      String("shm-size", "", "1G", UpTo(4), "size of shared memory needed"),
      Bool("skip-model-loading", "", false, UpTo(4), "fork a session without loading a model"),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("gpumonitor", kInteractive, NoArguments, NoArguments, UpTo(2),
      Uint32("num-users", "n", 5, UpTo(2), ""));
  c.Command("gpustat", kInteractive, OneArgument, OneArgument, UpTo(2),
      Uint32("count", "c", 1, UpTo(2), "collect multiple samples of GPU status"),
      Uint32("delay", "d", 1, UpTo(2), "delay between collecting samples"),
      String("select", "s", "puc", UpTo(2), kGpustatSelectHelp));
  c.Command("hostname", kInternal, NoArguments, NoArguments, UpTo(4));
  // An option's levels may be narrower or wider than the command's: target is for level 0 alone,
  // esm reaches to 4, and the command itself admits 0 to 2.
  c.Command("infer", kRun, TwoArguments, OneArgument, UpTo(2),
      String("args", "a", "", UpTo(2), "arguments for python file"),
      String("dataset", "d", "", UpTo(2), "name of dataset the model will use"),
      String("entry", "e", "", UpTo(2), "overrides an entry point"),
      String("esm", "", "", UpTo(4), "Organization ESM Code"),
      Uint32Range("gpus", "g", 1, UpTo(2), 0, 8, "number of GPUs to be allocated"),
      Bool("nfs-output", "", false, UpTo(2), "enable to write result in nfs"),
      Uint32("num-sessions", "n", 1, UpTo(2), "number of inference sessions"),
      Bool("realm", "r", false, UpTo(2), "using the realm resource instead of the common"),
      String("target", "", "", UpTo(0), "specify the target's address"),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("info", kInteractive, NoArguments, NoArguments, UpTo(4));
  c.Command("inspect", kInteractive, OneArgument, OneArgument, UpTo(4),
      Bool("json-return", "j", false, UpTo(4), "print in JSON format"),
      Bool("size", "", false, UpTo(4), ""));
  c.Command("logs", kInteractive, OneArgument, OneArgument, UpTo(4),
      Bool("follow", "f", false, UpTo(4), ""),
      String("since", "s", "", UpTo(4), ""),
      String("tail", "t", "all", UpTo(4), ""),
      Bool("timestamps", "", false, UpTo(4), "show timestamps"));
  c.Command("memo", kInteractive, TwoArguments, OneArgument, UpTo(4));
  c.Command("model", kGroup, NoArguments, NoArguments, UpTo(4));
  c.Command("model cleanup", kInteractive, ThreeArguments, OneArgument, UpTo(4),
      Uint32("number", "n", 5, UpTo(2), "keep best n sessions"));
  c.Command("model ls", kInteractive, OneArgument, OneArgument, UpTo(4),
      Bool("json-return", "j", false, UpTo(4), "print in JSON format"),
      Bool("quiet", "q", false, UpTo(2), "print only name of models"));
  c.Command("model pull", kDownload, ThreeOrMoreArguments, OneArgument, UpTo(4),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("model rm", kInteractive, TwoArguments, OneArgument, UpTo(4));
  c.Command("permission", kGroup, NoArguments, NoArguments, UpTo(2));
  c.Command("permission add", kInternal, OneOrMoreArguments, NoArguments, UpTo(2));
  c.Command("permission ls", kInternal, NoArguments, NoArguments, UpTo(2));
  c.Command("permission rm", kInternal, OneOrMoreArguments, NoArguments, UpTo(2));
  // sampling holds its fraction as the text "0.3", since none of the helpers above makes an option
  // with a fractional number.
  c.Command("plot", kInteractive, OneOrMoreArguments, AllArguments, UpTo(2),
      String("append", "a", "", UpTo(2), "append new session data on existing graph"),
      String("sampling", "s", "0.3", UpTo(2), "display sampled data only"),
      Uint32("server-option", "o", 0, UpTo(2), "0: both, 1: only tensorboard, 2: only visdom (default 0)"),
      Uint32("tail", "t", 0, UpTo(2), ""));
  // verbose has level sets for two counts: 0 to 2 for count 1, and level 0 alone for count 3.
  // Count 2 has no entry of its own. The letter s belongs to search, so since and size cannot use
  // it.
  c.Command("ps", kInteractive, NoArguments, NoArguments, UpTo(4),
      Bool("all", "a", false, UpTo(4), "include stopped session in the output"),
      Bool("automl", "", false, UpTo(1), "show sessions generated by AutoML"),
      String("data", "d", "", UpTo(4), "filter sessions by dataset"),
      Bool("json-return", "j", false, UpTo(4), "print in JSON format"),
      Uint32("last", "n", 0, UpTo(4), "show only the n most recently created sessions"),
      Bool("quiet", "q", false, UpTo(2), "print only name of sessions"),
      String("search", "s", "", UpTo(4), "show given sessions only"),
      Uint32("since", "", 0, UpTo(4), "show ps result since"),
      Bool("size", "", false, UpTo(4), "sort sessions by size"),
      String("userid", "u", "", UpTo(2), "filter sessions by user"),
      Count("verbose", "v", 0, UpTo(2), {{1, UpTo(2)}, {3, UpTo(0)}}, "show detailed information"));
  c.Command("publish", kInteractive, ThreeArguments, OneArgument, UpTo(2),
      String("build-server", "", "", UpTo(2), "proceed the build on the remote build server"),
      String("namespace", "", "", UpTo(2), "specify namespace if registry is not default"),
      String("password", "", "", UpTo(2), "specify password if registry is not default"),
      String("registry", "", "", UpTo(2), "specify registry where to push docker image"),
      String("username", "", "", UpTo(2), "specify username if registry is not default"),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("pull", kDownload, TwoArguments, OneArgument, UpTo(4),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("rm", kInteractive, OneOrMoreArguments, AllArguments, UpTo(4),
      Bool("force", "f", false, UpTo(4), "force removing running session(s)"));
  // Nothing is positional here: the program comes from entry, "main.py" by default, and its
  // arguments from args. dataset is the table's only StringMultiple, and its {} is an empty list.
  // The GPU models stand both in the choice set and in the help text, so a new model has to be
  // added in both places, and only once in the set, as AddOption reports a repeated choice as a
  // defect.
  c.Command("run", kRun, NoArguments, NoArguments, UpTo(4),
      String("args", "a", "", UpTo(4), "arguments for python file"),
      Uint32Range("cpus", "c", 2, UpTo(4), 1, 56, "number of CPUs to be allocated"),
      StringMultiple("dataset", "d", {}, UpTo(4), "dataset required by the session"),
      String("entry", "e", "main.py", UpTo(4), "main python file to execute"),
      String("esm", "", "", UpTo(4), "Organization ESM Code"),
      String("gpu-driver-version", "", "", UpTo(2), "specify the minimum GPU driver version"),
      Choice("gpu-model", "", "", UpTo(2), NewSetString({"", "P40", "V100"}), "specify GPU model (available options: P40, V100)"),
      Uint32Range("gpus", "g", 1, UpTo(4), 0, 8, "number of GPUs to be allocated"),
      Bool("interactive", "i", false, UpTo(4), "print logs to the terminal and remove the session after it stops"),
      Bool("jupyter", "j", false, UpTo(2), "create VREX Jupyter session"),
      String("memo", "m", "", UpTo(4), "simple memo for reference"),
      String("memory", "", "24G", UpTo(4), "size of memory needed"),
      Bool("nfs-output", "", false, UpTo(2), "enable to write result in nfs"),
      Uint32("num-nodes", "n", 1, UpTo(2), "request multiple nodes (EXPERIMENTAL)"),
      Bool("realm", "r", false, UpTo(2), "using the realm resource instead of the common"),
      String("shm-size", "", "1G", UpTo(4), "size of shared memory needed"),
      String("target", "", "", UpTo(0), "specify the target's address"),
      Bool("verbose", "v", false, UpTo(2), ""));
  c.Command("sh", kInteractive, TwoArguments, OneArgument, UpTo(2));
  // The level sets of verbose narrow as the count grows: 0 to 4 for count 1, 0 to 2 for count 2.
  // Unlike in "ps", the option itself is open to level 4.
  c.Command("status", kInteractive, NoArguments, NoArguments, UpTo(4),
      Bool("json-return", "j", false, UpTo(2), "print in JSON format"),
      Bool("realm", "r", false, UpTo(4), "using the realm resource instead of the common"),
      Bool("show-all", "a", false, UpTo(2), "show blocked resource"),
      Count("verbose", "v", 0, UpTo(4), {{1, UpTo(4)}, {2, UpTo(2)}}, "show detailed information"));
  c.Command("stop", kInteractive, OneOrMoreArguments, AllArguments, UpTo(4),
      Uint32("signal-timeout", "t", 0, UpTo(4), ""),
      Bool("stop-children", "", false, UpTo(2), ""));
  // test is open to the levels 0 to 4 here, unlike the option of the same name in the automl rows,
  // which is for level 0 alone.
  c.Command("submit", kRun, TwoArguments, OneArgument, UpTo(4),
      String("entry", "e", "", UpTo(4), "overrides an entry point"),
      String("esm", "", "", UpTo(4), "Organization ESM Code"),
      Bool("realm", "r", false, UpTo(2), "using the realm resource instead of the common"),
      Bool("test", "t", false, UpTo(4), "test a submit"),
      Bool("verbose", "v", false, UpTo(2), ""));
  // A row may end after its levels: the option list is then empty, Flags stays an empty map, and
  // FindFlag returns nullptr for any name.
  c.Command("teams", kInternal, NoArguments, NoArguments, UpTo(4));
  c.Command("whoami", kInternal, NoArguments, NoArguments, UpTo(4));
  // clang-format on
}

}  // namespace vrex::protocol
