#include "client/cli/execute.h"

#include <ostream>

#include "client/cli/help.h"
#include "client/cli/value.h"

namespace vrex::cli {
namespace {

Status RunHelpCommand(Command& help, const std::vector<std::string>& args) {
  Command& root = help.Root();
  Command* target = &root;
  for (const std::string& word : args) {
    Command* next = target->FindChild(word);
    if (next == nullptr) {
      if (target != &root) break;  // help of the deepest command named
      std::string topic;
      for (const std::string& w : args) topic += (topic.empty() ? "" : " ") + w;
      help.Out() << "Unknown help topic " << QuoteText(topic) << "\n" << UsageText(root);
      return Ok();
    }
    target = next;
  }
  FinishTree(root);
  help.Out() << HelpText(*target);
  return Ok();
}

void AddHelpOptions(Command& command) {
  OptionSet& options = command.Options();
  if (options.Find("help") == nullptr) {
    // A command that already uses -h for something else keeps it and gets --help alone.
    std::string_view letter = options.FindShort('h') == nullptr ? "h" : "";
    options.AddBool(command.HelpTarget(), "help", letter, false, "help for " + command.Name());
  }
  for (const auto& child : command.Children()) AddHelpOptions(*child);
}

bool HelpOnPath(const Command& command) {
  // For -h ls the root parses the switch while ls is the selected command, so the parents have to
  // be asked as well.
  for (const Command* c = &command; c != nullptr; c = c->Parent()) {
    if (c->HelpRequested()) return true;
  }
  return false;
}

Error CommandError(Command& command, const std::string& message) {
  command.Err() << "Error: " << message << "\n" << UsageText(command) << "\n";
  command.Err().flush();
  return ExitWith(1);
}

// A usage error of the command is shown with its usage here; any other error goes up as it is.
Status Reported(Command& command, const Status& status) {
  if (status.ok() || status.error().kind() != ErrorKind::kUsage) return status;
  return CommandError(command, status.error().message());
}

}  // namespace

void FinishTree(Command& root) {
  // The lookup makes a repeated call add nothing. The help command has to join the tree before
  // AddHelpOptions runs, or it would lack its own --help.
  if (!root.Children().empty() && root.FindChild("help") == nullptr) {
    auto help =
        std::make_unique<Command>("help [command]", "Help about any command", RunHelpCommand);
    help->SetLong("Help provides help for any command in the application.\nSimply type " +
                  root.Name() + " help [path to command] for full details.");
    root.AddCommand(std::move(help));
  }
  AddHelpOptions(root);
}

Result<Selection> Walk(Command& root, const std::vector<std::string>& args) {
  Command* current = &root;
  std::string unmatched;
  size_t start = 0;  // first word not yet given to a command
  size_t i = 0;
  while (i < args.size()) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (word.size() >= 2 && word[0] == '-') {
      i += current->Options().WordsSpanned(args, i);
      continue;
    }
    Command* next = current->FindChild(word);
    if (next == nullptr) {
      if (!current->Children().empty()) unmatched = word;
      break;
    }
    std::vector<std::string> before(args.begin() + static_cast<std::ptrdiff_t>(start),
                                    args.begin() + static_cast<std::ptrdiff_t>(i));
    auto parsed = current->Options().Parse(before);
    if (!parsed) return parsed.error();
    current = next;
    start = ++i;
  }
  Selection selection;
  selection.command = current;
  selection.rest.assign(args.begin() + static_cast<std::ptrdiff_t>(start), args.end());
  selection.unmatched = std::move(unmatched);
  return selection;
}

Status Execute(Command& root, const std::vector<std::string>& args, const Explainers& explain) {
  FinishTree(root);
  auto walked = Walk(root, args);
  if (!walked) {
    root.Err() << "Error: " << walked.error().message() << "\n"
               << "Run '" << root.CommandPath() << " --help' for usage.\n";
    root.Err().flush();
    return ExitWith(1);
  }
  Command& command = *walked->command;
  const std::string& unmatched = walked->unmatched;
  auto explain_unmatched = [&] {
    if (!unmatched.empty() && explain.unmatched_word) explain.unmatched_word(command, unmatched);
  };
  auto positional = command.Options().Parse(walked->rest);
  if (!positional) {
    explain_unmatched();
    Status shown = CommandError(command, positional.error().message());
    const std::string& option = command.Options().UnknownOption();
    if (unmatched.empty() && !option.empty() && explain.unknown_option) {
      explain.unknown_option(command, option);
    }
    return shown;
  }
  if (HelpOnPath(command) || !command.Runnable()) {
    explain_unmatched();
    command.Out() << HelpText(command);
    command.Out().flush();
    return Ok();
  }
  for (Command* c = &command; c != nullptr; c = c->Parent()) {
    if (!c->GetPreRun()) continue;
    Status s = c->GetPreRun()(command, *positional);
    if (!s.ok()) return Reported(command, s);
    break;
  }
  explain_unmatched();
  Status s = command.GetRunner()(command, *positional);
  command.Out().flush();
  return Reported(command, s);
}

}  // namespace vrex::cli
