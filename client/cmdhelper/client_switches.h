#pragma once
// Switches that belong to the client alone: they change what the client does around a request
// and never become request flags. A switch is its field, its kind and its row here; the command
// table says which commands have it.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace vrex::cmdhelper {

struct ClientSwitches {
  bool hide_client_log = false;
  bool show_default_vrexignore = false;
  bool show_limits = false;
  bool no_verify = false;
  bool force = false;
  bool ot = false;
  bool ov = false;
};

enum class ClientSwitch : uint32_t {
  kHideClientLog = 1u << 0,
  kShowDefaultVrexignore = 1u << 1,
  kShowLimits = 1u << 2,
  kNoVerify = 1u << 3,
  kForce = 1u << 4,
  kOt = 1u << 5,
  kOv = 1u << 6,
};

// The switches one command has.
class ClientSwitchSet {
 public:
  constexpr ClientSwitchSet() = default;
  constexpr ClientSwitchSet(std::initializer_list<ClientSwitch> switches) {
    for (ClientSwitch s : switches) bits_ |= static_cast<uint32_t>(s);
  }
  constexpr bool Has(ClientSwitch s) const { return (bits_ & static_cast<uint32_t>(s)) != 0; }

 private:
  uint32_t bits_ = 0;
};

struct ClientSwitchRow {
  ClientSwitch kind;
  std::string_view long_name;
  std::string_view short_name;  // "" for none
  std::string_view help;        // the usage text's; most have none
  std::string_view manual;      // what the manual page says of it when `help` is empty
  bool ClientSwitches::*field;
};

// In the order a command's options are added.
// clang-format off
inline constexpr std::array kClientSwitchRows{
  ClientSwitchRow{ClientSwitch::kHideClientLog, "hide-client-log", "", "",
                  "do not print the client's own notices: the timeout notice before a session's output and, "
                  "on a run, the per-file upload lines",
                  &ClientSwitches::hide_client_log},
  ClientSwitchRow{ClientSwitch::kShowDefaultVrexignore, "show-default-vrexignore", "", "",
                  "print the built-in ignore list, read before every .vrexignore, and exit",
                  &ClientSwitches::show_default_vrexignore},
  ClientSwitchRow{ClientSwitch::kShowLimits, "show-limits", "", "",
                  "print the upload limits of your account, and exit", &ClientSwitches::show_limits},
  ClientSwitchRow{ClientSwitch::kNoVerify, "no-verify", "", "", "do not run the pre-run hook",
                  &ClientSwitches::no_verify},
  ClientSwitchRow{ClientSwitch::kForce, "force", "f", "", "overwrite local files that exist already",
                  &ClientSwitches::force},
  ClientSwitchRow{ClientSwitch::kOt, "ot", "", "open Tensorboard in browser", "", &ClientSwitches::ot},
  ClientSwitchRow{ClientSwitch::kOv, "ov", "", "open Visdom in browser", "", &ClientSwitches::ov},
};
// clang-format on

}  // namespace vrex::cmdhelper
