#pragma once
// The extension point of the command tree: how files that bring commands put them under the root
// during start-up, without any change to the start-up code.
//
// A file defines one function that adds its commands (with their options and runners) and
// registers it once from a static object, giving the path of the first command it adds:
//
//   void RegisterLogout(cli::Command& root) {
//     root.AddCommand(std::make_unique<cli::Command>("logout", "Logout", RunLogout));
//   }
//   VREX_REGISTER_COMMANDS("logout", RegisterLogout);
//
// Start-up calls the registrars in ascending byte order of those paths, which is the order of the
// command table, and puts the root's global options and the usage adjustment between the paths
// before "run" and those from "run" on ("automl" .. "rm", globals, "run" .. "whoami"). A
// registrar whose commands lie on both sides of "run" is split into two. Two registrars with the
// same path are a defect (an internal error at start-up). A registrar may add under any command an
// earlier registrar added (root.FindPath("ban ip")); a command it decides not to offer (level,
// no login) it simply does not add.
//
// The files live in client/cmd/<folder>/ with a CMakeLists.txt that adds them to vrex_cmd
// (target_sources(vrex_cmd PRIVATE ...), target_link_libraries(vrex_cmd PUBLIC ...)); vrex_cmd
// is an object library, so every registering object reaches the executable.
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/cli/command.h"
#include "client/rpc/service.h"

namespace vrex::cmd {

// A registrar's commands that reach the service keep `service` for their runners; it outlives
// the command line.
using Registrar = std::function<void(cli::Command& root, rpc::Service& service)>;
// The registrar of commands that never reach the service.
using LocalRegistrar = std::function<void(cli::Command& root)>;

// The path before which the global options are added.
inline constexpr std::string_view kGlobalOptionsBefore = "run";

class Registry {
 public:
  void Add(std::string_view first_path, Registrar registrar);
  void Add(std::string_view first_path, LocalRegistrar registrar);
  // Calls every registrar in order, handing `service` on; `global_options` runs once, right
  // before the first registrar whose path is kGlobalOptionsBefore or later (at the end when there
  // is none). Two registrars with the same path are an internal error, found before any registrar
  // runs.
  Status Run(cli::Command& root, rpc::Service& service,
             const std::function<void()>& global_options) const;

 private:
  std::vector<std::pair<std::string, Registrar>> entries_;
};

// The process-wide registry that start-up runs.
Registry& CommandRegistry();

// For VREX_REGISTER_COMMANDS: adds to CommandRegistry(); always true.
bool AddRegistrar(std::string_view first_path, Registrar registrar);
bool AddRegistrar(std::string_view first_path, LocalRegistrar registrar);

}  // namespace vrex::cmd

#define VREX_REGISTRY_CONCAT_INNER(a, b) a##b
#define VREX_REGISTRY_CONCAT(a, b) VREX_REGISTRY_CONCAT_INNER(a, b)
#define VREX_REGISTER_COMMANDS(first_path, registrar)                                   \
  [[maybe_unused]] static const bool VREX_REGISTRY_CONCAT(vrex_registered_, __LINE__) = \
      ::vrex::cmd::AddRegistrar(first_path, registrar)
