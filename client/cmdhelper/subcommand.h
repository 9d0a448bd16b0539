#pragma once
// Putting catalog commands on the command line: a command and its options exist only for users
// whose level the catalog allows.
#include <cstdint>
#include <memory>
#include <string_view>

#include "client/base/result.h"
#include "client/cli/command.h"
#include "protocol/catalog.h"

namespace vrex::cmdhelper {

// Adds `command` (the catalog command `path`) under `parent` together with one option per
// catalog option a user of `level` may use, each bound to its option object's value (which then
// holds the default). Gives the added command, or nullptr when the level does not allow it. A
// path missing from the catalog and an unknown option kind are internal errors.
Result<cli::Command*> InitSubcommand(cli::Command& parent, std::unique_ptr<cli::Command> command,
                                     std::string_view path, uint8_t level);

// The same against any catalog.
Result<cli::Command*> registerSubcommand(protocol::Catalog& catalog, cli::Command& parent,
                                         std::unique_ptr<cli::Command> command,
                                         std::string_view path, uint8_t level);

}  // namespace vrex::cmdhelper
