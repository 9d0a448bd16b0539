/*
 * Holds the process-wide catalog and the lookups in any catalog. The first call of
 * AvailableCommands() fills a builder, checks it and stores catalog and result together; later
 * calls reuse both. The lookups return pointers into the catalog, which stay its property.
 */
#include <atomic>
#include <utility>

#include "protocol/catalog.h"
#include "protocol/catalog_builder.h"

namespace vrex::protocol {
namespace {

// Lets CheckAvailableCommands() see whether the catalog exists without building it.
std::atomic<bool> g_built{false};

struct CheckedCatalog {
  Catalog catalog;
  Status checked;
};

// Built at first use: only a logged-in user's commands need it, so --version, help and login
// start without it.
CheckedCatalog& ProcessCatalog() {
  static CheckedCatalog built = [] {
    CatalogBuilder builder;
    FillAvailableCommands(builder);
    Status checked = builder.Check();
    // The check has to be done by now, since Take() empties the builder.
    CheckedCatalog out{std::move(builder).Take(), std::move(checked)};
    g_built = true;
    return out;
  }();
  return built;
}

}  // namespace

Catalog BuildAvailableCommands() {
  CatalogBuilder builder;
  FillAvailableCommands(builder);
  return std::move(builder).Take();
}

Catalog& AvailableCommands() {
  return ProcessCatalog().catalog;
}

Status CheckAvailableCommands() {
  if (!g_built) return Ok();
  return ProcessCatalog().checked;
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
    // The map is keyed by long name, so this is a scan; a one-character view matches only a name
    // of exactly that letter.
    if (option->GetShortFlag() == std::string_view(&shortFlag, 1)) return option.get();
  }
  return nullptr;
}

}  // namespace vrex::protocol
