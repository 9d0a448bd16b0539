#pragma once
// Putting catalog commands on the command line: a command and its options exist only for users
// whose level the catalog allows.
#include <cstdint>
#include <memory>
#include <string_view>

#include "client/cli/command.h"
#include "protocol/catalog.h"

namespace vrex::cmdhelper {

// Adds `command` (the catalog command `path`) under `parent` together with one option per
// catalog option the user's level may use, each bound to its option object's value (which then
// holds the default). Gives the added command, or nullptr when it is not offered: no stored
// login, an unreadable token (logged once per process at level error), or a level the command
// does not allow. A path missing from the catalog and an unknown option kind are internal
// errors.
cli::Command* InitSubcommand(cli::Command& parent, std::unique_ptr<cli::Command> command,
                             std::string_view path);

// The steps of InitSubcommand once the level is known, against any catalog.
cli::Command* registerSubcommand(protocol::Catalog& catalog, cli::Command& parent,
                                 std::unique_ptr<cli::Command> command, std::string_view path,
                                 uint8_t level);

}  // namespace vrex::cmdhelper
