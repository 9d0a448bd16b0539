#include "protocol/catalog.h"

namespace vrex::protocol {

Catalog& AvailableCommands() {
  static Catalog catalog = BuildAvailableCommands();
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

}  // namespace vrex::protocol
