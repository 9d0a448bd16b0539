#include "client/cmdhelper/level_gates.h"

namespace vrex::cmdhelper {

std::string CatalogPathOf(const cli::Command& command) {
  if (command.Parent() == nullptr) return "";
  // The command path without the root's name, which holds no blank.
  const std::string path = command.CommandPath();
  return path.substr(path.find(' ') + 1);
}

const protocol::SetUint8* CommandLevels(std::string_view path) {
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(path);
  if (entry == nullptr || !entry->RequiredLevels) return nullptr;
  return &*entry->RequiredLevels;
}

const protocol::Flag* CatalogOption(std::string_view path, std::string_view option) {
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(path);
  if (entry == nullptr) return nullptr;
  if (option.starts_with("--")) return protocol::FindFlag(*entry, option.substr(2));
  if (option.size() == 2 && option[0] == '-') return protocol::FindFlagByShort(*entry, option[1]);
  return nullptr;
}

}  // namespace vrex::cmdhelper
