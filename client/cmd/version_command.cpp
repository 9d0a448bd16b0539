#include "client/cmd/version_command.h"

#include <memory>

#include "client/version/version.h"

namespace vrex::cmd {

void RegisterVersion(cli::Command& root) {
  root.AddCommand(
      std::make_unique<cli::Command>("version", "Display version information and exit",
                                     [](cli::Command&, const std::vector<std::string>&) {
                                       version::Print();
                                       return Ok();
                                     }));
}

}  // namespace vrex::cmd
