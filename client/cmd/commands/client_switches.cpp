/*
 * Keeps the client-only switches in one table and registers them on commands. Each row ties a
 * switch name to a bool member of ClientSwitches and to the command paths that offer it, so the
 * path lists above the rows decide where a switch appears. AddClientSwitches walks the rows for
 * one path and binds the matching options to the caller's instance, while ClientSwitchTable hands
 * out the same rows for reading.
 */
#include "client/cmd/commands/client_switches.h"

#include <algorithm>
#include <array>

namespace vrex::cmd::commands {
namespace {

using Paths = std::span<const std::string_view>;

// The commands that follow a session's output or start a run.
constexpr std::array<std::string_view, 10> kHideClientLog{"automl agentlogs",
                                                          "automl logs",
                                                          "automl rerun",
                                                          "automl run",
                                                          "events",
                                                          "infer",
                                                          "logs",
                                                          "plot",
                                                          "run",
                                                          "submit"};
// The five run commands.
constexpr std::array<std::string_view, 5> kRunCommands{"automl rerun", "automl run", "infer", "run",
                                                       "submit"};
// Repeats the five run commands and adds "dataset push". The lists are separate arrays, so a new
// run command needs an entry in each one whose switch it should offer.
constexpr std::array<std::string_view, 6> kShowLimits{"automl rerun", "automl run", "infer",
                                                      "run",          "submit",     "dataset push"};
constexpr std::array<std::string_view, 4> kDownloads{"dataset pull", "download", "model pull",
                                                     "pull"};
constexpr std::array<std::string_view, 1> kPlot{"plot"};

// clang-format off
const std::array kRows{
  ClientSwitchRow{"hide-client-log", "", "", &ClientSwitches::hide_client_log, Paths(kHideClientLog)},
  ClientSwitchRow{"show-default-vrexignore", "", "", &ClientSwitches::show_default_vrexignore, Paths(kRunCommands)},
  ClientSwitchRow{"show-limits", "", "", &ClientSwitches::show_limits, Paths(kShowLimits)},
  ClientSwitchRow{"no-verify", "", "", &ClientSwitches::no_verify, Paths(kRunCommands)},
  ClientSwitchRow{"force", "f", "", &ClientSwitches::force, Paths(kDownloads)},
  ClientSwitchRow{"ot", "", "open Tensorboard in browser", &ClientSwitches::ot, Paths(kPlot)},
  ClientSwitchRow{"ov", "", "open Visdom in browser", &ClientSwitches::ov, Paths(kPlot)},
};
// clang-format on

}  // namespace

std::span<const ClientSwitchRow> ClientSwitchTable() {
  return kRows;
}

void AddClientSwitches(cli::Command& command, std::string_view path, ClientSwitches& switches) {
  for (const ClientSwitchRow& row : kRows) {
    // Whole paths are compared, so "logs" and "automl logs" need an entry each, and a path in no
    // list gets no switch.
    if (std::find(row.commands.begin(), row.commands.end(), path) == row.commands.end()) continue;
    // row.field is a pointer to member, so the address bound here lies inside the caller's
    // instance. Commands given separate instances therefore do not share values.
    command.Options().AddBool(&(switches.*row.field), row.long_name, row.short_name, false,
                              row.help);
  }
}

}  // namespace vrex::cmd::commands
