#pragma once
// What the catalog and the stored login say about a command or option that is not on this
// user's command line, for telling the user why (the gates themselves are InitSubcommand's).
#include <string>
#include <string_view>

#include "client/cli/command.h"
#include "protocol/catalog.h"

namespace vrex::cmdhelper {

// The catalog path of a command of the tree: "dataset push" for vrex dataset push, "" for the
// root.
std::string CatalogPathOf(const cli::Command& command);

// The levels of the catalog command `path`, or nullptr when the catalog has none.
const protocol::SetUint8* CommandLevels(std::string_view path);

// The option of the catalog command `path` that `option` names as the parser gives it ("--name"
// or "-n"), or nullptr.
const protocol::Flag* CatalogOption(std::string_view path, std::string_view option);

}  // namespace vrex::cmdhelper
