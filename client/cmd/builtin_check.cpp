/*
 * Checks the command catalog first and the finished tree only when the catalog passes, returning
 * the first failure.
 */
#include "client/cmd/builtin_check.h"

#include "client/cli/tree_check.h"
#include "protocol/catalog.h"

namespace vrex::cmd {

Status CheckBuiltInTables(const cli::Command& root) {
  if (Status catalog = protocol::CheckAvailableCommands(); !catalog) return catalog;
  return cli::CheckCommandTree(root);
}

}  // namespace vrex::cmd
