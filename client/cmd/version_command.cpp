// The "version" command: accepts and ignores any arguments and prints the version text.
#include <memory>

#include "client/cli/command.h"
#include "client/cmd/registry.h"
#include "client/version/version.h"

namespace vrex::cmd {
namespace {

void RegisterVersion(cli::Command& root) {
  root.AddCommand(
      std::make_unique<cli::Command>("version", "Display version information and exit",
                                     [](cli::Command&, const std::vector<std::string>&) {
                                       version::Print();
                                       return Ok();
                                     }));
}

VREX_REGISTER_COMMANDS("version", RegisterVersion);

}  // namespace
}  // namespace vrex::cmd
