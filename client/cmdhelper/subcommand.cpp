#include "client/cmdhelper/subcommand.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/cmdhelper/login_state.h"
#include "client/logger/logger.h"

namespace vrex::cmdhelper {
namespace {

// Binds one catalog option to the command line; registering stores its default into it.
void RegisterOption(cli::OptionSet& options, protocol::Flag& option, std::string_view path,
                    const std::string& key) {
  const std::string& name = option.GetLongFlag();
  const std::string& letter = option.GetShortFlag();
  const std::string& help = option.GetHelpMessage();
  switch (option.GetKind()) {
    case protocol::FlagKind::kBool: {
      auto& flag = static_cast<protocol::FlagBool&>(option);
      options.AddBool(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kInt32: {
      auto& flag = static_cast<protocol::FlagInt32&>(option);
      options.AddInt32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kInt32Range: {
      auto& flag = static_cast<protocol::FlagInt32Range&>(option);
      options.AddInt32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kUint32: {
      auto& flag = static_cast<protocol::FlagUint32&>(option);
      options.AddUint32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kUint32Range: {
      auto& flag = static_cast<protocol::FlagUint32Range&>(option);
      options.AddUint32(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kString: {
      auto& flag = static_cast<protocol::FlagString&>(option);
      options.AddString(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kStringChoice: {
      auto& flag = static_cast<protocol::FlagStringChoice&>(option);
      cli::Option& added =
          options.AddString(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      // What the completion scripts offer; the empty choice is there for the default only.
      added.value_choices = flag.GetChoices().GetAllAsSortedSlice();
      std::erase(added.value_choices, std::string());
      return;
    }
    case protocol::FlagKind::kStringMultiple: {
      auto& flag = static_cast<protocol::FlagStringMultiple&>(option);
      options.AddStringList(flag.GetValuePtr(), name, letter, flag.GetDefaultValue(), help);
      return;
    }
    case protocol::FlagKind::kCount: {
      auto& flag = static_cast<protocol::FlagCount&>(option);
      options.AddCount(flag.GetValuePtr(), name, letter, help);
      return;
    }
  }
  logger::InternalError(logger::Sprint("unknown flag type in ", path, " ", key));
}

// The user level of `record`, decoded from its token once rather than for every catalog command
// registered at start-up.
Result<uint8_t> CachedUserLevel(const authinfo::AuthInfo* record) {
  struct Cache {
    std::string token;
    std::optional<Result<uint8_t>> level;
  };
  static Cache cache;
  std::string token = authinfo::GetToken(record);
  if (!cache.level || cache.token != token) {
    cache.level = UserLevel(record);
    cache.token = std::move(token);
  }
  return *cache.level;
}

}  // namespace

cli::Command* InitSubcommand(cli::Command& parent, std::unique_ptr<cli::Command> command,
                             std::string_view path) {
  Result<const authinfo::AuthInfo*> record = authinfo::LoadAuthInfo();
  if (!record.ok()) return nullptr;  // logged out: only the login-free commands exist
  Result<uint8_t> level = CachedUserLevel(*record);
  if (!level.ok()) {
    // Every catalog command comes here; one line is enough to tell the user.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) logger::Error(level.error());
    return nullptr;
  }
  return registerSubcommand(protocol::AvailableCommands(), parent, std::move(command), path,
                            *level);
}

cli::Command* registerSubcommand(protocol::Catalog& catalog, cli::Command& parent,
                                 std::unique_ptr<cli::Command> command, std::string_view path,
                                 uint8_t level) {
  protocol::ArgumentsAndFlags* entry = protocol::FindCommand(catalog, path);
  if (entry == nullptr) {
    logger::InternalError(logger::Sprint("no ", path, " command in protocol.AvailableCommands"));
  }
  if (!entry->AllowsLevel(level)) return nullptr;

  cli::Command& added = parent.AddCommand(std::move(command));
  for (auto& [key, option] : entry->Flags) {
    // An option above the user's level does not exist for this user (not merely hidden).
    if (!option->AllowsLevel(level)) continue;
    RegisterOption(added.Options(), *option, path, key);
  }
  return &added;
}

}  // namespace vrex::cmdhelper
