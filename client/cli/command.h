#pragma once
// A command of the tree: its use text (the first word is its name), short and long description,
// options, sub-commands, and either a runner (it can run) or only sub-commands (a group).
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "client/cli/option_set.h"

namespace vrex::cli {

class Command;

// Gets the command and its positional arguments (option values are already stored). An error is
// a runner error: the parser prints "Error: <text>" and the command's usage, exit status 1.
using Runner = std::function<Status(Command& command, const std::vector<std::string>& args)>;

// How usage texts are laid out; set on the root, used by every command below it.
struct UsageStyle {
  std::string options_heading = "Flags:";
  // Appended to every usage text when set (given the command being shown).
  std::function<std::string(const Command&)> footer;
};

class Command {
 public:
  Command(std::string use, std::string short_description, Runner runner = nullptr);
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  // Takes the child; gives it back for further set-up. A second child of the same name is a
  // defect of the built-in data, which the check of the finished tree reports (CheckCommandTree).
  Command& AddCommand(std::unique_ptr<Command> child);
  Command* Parent() const { return parent_; }
  Command& Root();
  // The child named `name`, or nullptr.
  Command* FindChild(std::string_view name) const;
  // The descendant named by blank-separated words ("ban ip"), or nullptr; "" is this command.
  Command* FindPath(std::string_view words);
  // Every child in registration order, and the children offered to the user sorted by name.
  const std::vector<std::unique_ptr<Command>>& Children() const { return children_; }
  std::vector<Command*> AvailableChildrenSorted() const;
  bool HasAvailableChildren() const;
  // Runnable, or a group with at least one available child.
  bool IsAvailable() const;

  const std::string& Use() const { return use_; }
  std::string Name() const;
  const std::string& Short() const { return short_; }
  const std::string& Long() const { return long_; }
  void SetLong(std::string text) { long_ = std::move(text); }
  // "vrex dataset push": the names from the root down.
  std::string CommandPath() const;
  // "vrex dataset push [options] DATASET LOCALPATH": parent path and use text; never a suffix.
  std::string UseLine() const;

  void SetRunner(Runner runner) { runner_ = std::move(runner); }
  const Runner& GetRunner() const { return runner_; }
  bool Runnable() const { return static_cast<bool>(runner_); }
  // Runs before the runner of this command or of any descendant (the nearest one counts).
  void SetPreRun(Runner pre_run) { pre_run_ = std::move(pre_run); }
  const Runner& GetPreRun() const { return pre_run_; }

  OptionSet& Options() { return options_; }
  const OptionSet& Options() const { return options_; }
  // The parser's own -h/--help switch of this command.
  bool HelpRequested() const { return help_requested_; }
  bool* HelpTarget() { return &help_requested_; }

  // Where help and runners write (the root's setting counts; standard output and error).
  void SetOutput(std::ostream* out, std::ostream* err);
  std::ostream& Out();
  std::ostream& Err();

  void SetUsageStyle(UsageStyle style) { style_ = std::make_unique<UsageStyle>(std::move(style)); }
  // The nearest style up the tree, or the parser's standard one.
  const UsageStyle& GetUsageStyle() const;

 private:
  std::string use_;
  std::string short_;
  std::string long_;
  Runner runner_;
  Runner pre_run_;
  OptionSet options_;
  bool help_requested_ = false;
  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  std::ostream* out_ = nullptr;
  std::ostream* err_ = nullptr;
  std::unique_ptr<UsageStyle> style_;
};

}  // namespace vrex::cli
