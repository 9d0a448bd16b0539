#include "client/cmd/login/logout.h"

#include <memory>
#include <string>
#include <vector>

#include "client/authinfo/authinfo.h"
#include "client/logger/logger.h"

namespace vrex::cmd {
namespace {

Status RunLogout(cli::Command&, const std::vector<std::string>& args) {
  if (!args.empty()) return UsageFail("unknown argument(s)");
  if (Status cleared = authinfo::ClearAuthInfo(); !cleared) return cleared.error();
  logger::Info("You have been signed out of VREX.");
  return Ok();
}

}  // namespace

void RegisterLogout(cli::Command& root) {
  root.AddCommand(std::make_unique<cli::Command>("logout", "Logout", RunLogout));
}

}  // namespace vrex::cmd
