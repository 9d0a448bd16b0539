#include "client/logger/logger.h"
#include "protocol/catalog.h"

namespace vrex::protocol {

Catalog& AvailableCommands() {
  // Built at first use: only a logged-in user's commands need it, so --version, help and login
  // start without it. A defect still stops the process before any catalog command is registered.
  static Catalog catalog = [] {
    Catalog built = BuildAvailableCommands();
    if (auto defect = CheckDataIntegrity(built)) logger::InternalError(*defect);
    return built;
  }();
  return catalog;
}

ArgumentsAndFlags* FindCommand(Catalog& catalog, std::string_view path) {
  auto it = catalog.find(std::string(path));
  return it == catalog.end() ? nullptr : &it->second;
}

const ArgumentsAndFlags* FindCommand(const Catalog& catalog, std::string_view path) {
  auto it = catalog.find(std::string(path));
  return it == catalog.end() ? nullptr : &it->second;
}

ArgumentsAndFlags* FindCommand(std::string_view path) {
  return FindCommand(AvailableCommands(), path);
}

Flag* FindFlag(const ArgumentsAndFlags& entry, std::string_view longFlag) {
  auto it = entry.Flags.find(std::string(longFlag));
  return it == entry.Flags.end() ? nullptr : it->second.get();
}

Flag* FindFlagByShort(const ArgumentsAndFlags& entry, char shortFlag) {
  for (const auto& [key, option] : entry.Flags) {
    if (option->GetShortFlag() == std::string_view(&shortFlag, 1)) return option.get();
  }
  return nullptr;
}

}  // namespace vrex::protocol
