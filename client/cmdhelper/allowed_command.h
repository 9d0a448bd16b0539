#pragma once
// The one lookup of a catalog command together with the user-level check, with the wording of
// each place that refuses.
#include <cstdint>
#include <string_view>
#include <utility>

#include "client/base/result.h"
#include "protocol/catalog.h"

namespace vrex::cmdhelper {

// What a refused lookup gives back.
struct CommandRefusals {
  Error missing = InternalFail("invalid subcommand was called");  // not in the catalog
  Error not_allowed = Fail("you are not allowed to use this subcommand");
};

// The command `path` of `catalog` (const or not) for a user of `level`. Fails, in this order:
// `refusals.missing` when the catalog has no such command, the level's own error (an unreadable
// token), `refusals.not_allowed` when the command's levels leave the user's out.
template <typename CatalogType>
auto AllowedCommand(CatalogType& catalog, std::string_view path, const Result<uint8_t>& level,
                    const CommandRefusals& refusals = {})
    -> Result<decltype(protocol::FindCommand(catalog, path))> {
  auto* entry = protocol::FindCommand(catalog, path);
  if (entry == nullptr) return refusals.missing;
  if (!level) return level.error();
  if (!entry->AllowsLevel(*level)) return refusals.not_allowed;
  return entry;
}

// The same in the client's catalog.
inline Result<protocol::ArgumentsAndFlags*> AllowedCommand(std::string_view path,
                                                           const Result<uint8_t>& level,
                                                           const CommandRefusals& refusals = {}) {
  return AllowedCommand(protocol::AvailableCommands(), path, level, refusals);
}

}  // namespace vrex::cmdhelper
