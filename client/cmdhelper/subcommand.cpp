#include "client/cmdhelper/subcommand.h"

#include <string>
#include <vector>

#include "client/cmdhelper/allowed_command.h"
#include "client/logger/logger.h"

namespace vrex::cmdhelper {
namespace {

// Binds one catalog option to the command line; registering stores its default into it.
Status RegisterOption(cli::OptionSet& options, protocol::Flag& option, std::string_view path,
                      const std::string& key) {
  const std::string& name = option.GetLongFlag();
  const std::string& letter = option.GetShortFlag();
  const std::string& help = option.GetHelpMessage();
  switch (option.GetKind()) {
    case protocol::FlagKind::kBool: {
      auto& flag = static_cast<protocol::FlagBool&>(option);
      options.AddBool(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kInt32: {
      auto& flag = static_cast<protocol::FlagInt32&>(option);
      options.AddInt32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kInt32Range: {
      auto& flag = static_cast<protocol::FlagInt32Range&>(option);
      options.AddInt32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kUint32: {
      auto& flag = static_cast<protocol::FlagUint32&>(option);
      options.AddUint32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kUint32Range: {
      auto& flag = static_cast<protocol::FlagUint32Range&>(option);
      options.AddUint32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kString: {
      auto& flag = static_cast<protocol::FlagString&>(option);
      options.AddString(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kStringChoice: {
      auto& flag = static_cast<protocol::FlagStringChoice&>(option);
      cli::Option& added =
          options.AddString(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      // What the completion scripts offer; the empty choice is there for the default only.
      added.value_choices = flag.GetChoices().GetAllAsSortedSlice();
      std::erase(added.value_choices, std::string());
      return Ok();
    }
    case protocol::FlagKind::kStringMultiple: {
      auto& flag = static_cast<protocol::FlagStringMultiple&>(option);
      options.AddStringList(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return Ok();
    }
    case protocol::FlagKind::kCount: {
      auto& flag = static_cast<protocol::FlagCount&>(option);
      options.AddCount(flag.GetValuePtr(), name, letter, help);
      return Ok();
    }
  }
  return InternalFail(logger::Sprint("unknown flag type in ", path, " ", key));
}

}  // namespace

Result<cli::Command*> InitSubcommand(cli::Command& parent, std::unique_ptr<cli::Command> command,
                                     std::string_view path, uint8_t level) {
  return registerSubcommand(protocol::AvailableCommands(), parent, std::move(command), path, level);
}

Result<cli::Command*> registerSubcommand(protocol::Catalog& catalog, cli::Command& parent,
                                         std::unique_ptr<cli::Command> command,
                                         std::string_view path, uint8_t level) {
  Result<protocol::ArgumentsAndFlags*> allowed = AllowedCommand(
      catalog, path, level,
      {.missing =
           InternalFail(logger::Sprint("no ", path, " command in protocol.AvailableCommands"))});
  if (!allowed) {
    if (allowed.error().kind() == ErrorKind::kInternal) return allowed.error();
    return nullptr;  // above the user's level: not offered
  }

  cli::Command& added = parent.AddCommand(std::move(command));
  for (auto& [key, option] : (*allowed)->Flags) {
    // An option above the user's level does not exist for this user (not merely hidden).
    if (!option->AllowsLevel(level)) continue;
    if (Status registered = RegisterOption(added.Options(), *option, path, key); !registered) {
      return registered.error();
    }
  }
  return &added;
}

}  // namespace vrex::cmdhelper
