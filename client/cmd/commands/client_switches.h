#pragma once
// Switches that belong to the client alone: they change what the client does around a request
// and never become request flags. Each command that has them gets its own instance.
#include <span>
#include <string_view>

#include "client/cli/command.h"

namespace vrex::cmd::commands {

struct ClientSwitches {
  bool hide_client_log = false;
  bool show_default_vrexignore = false;
  bool show_limits = false;
  bool no_verify = false;
  bool force = false;
  bool ot = false;
  bool ov = false;
};

struct ClientSwitchRow {
  std::string_view long_name;
  std::string_view short_name;  // "" for none
  std::string_view help;
  bool ClientSwitches::*field;
  std::span<const std::string_view> commands;  // the paths that have it
};

// The table of client-only switches.
std::span<const ClientSwitchRow> ClientSwitchTable();

// Adds to `command` (the command `path`) the client-only switches the table gives it, bound to
// `switches`, which must live as long as the command.
void AddClientSwitches(cli::Command& command, std::string_view path, ClientSwitches& switches);

}  // namespace vrex::cmd::commands
