/*
 * Passes one root through the registration steps in a fixed order and checks it last, since a
 * duplicate can come from any step before. If the table's registration or the check fails, the
 * error is returned and the unique_ptr frees the partly built tree, so a caller never holds an
 * unchecked one.
 */
#include "client/cmd/command_tree.h"

#include "client/cmd/builtin_check.h"
#include "client/cmd/commands/registration.h"
#include "client/cmd/login/login.h"
#include "client/cmd/login/logout.h"
#include "client/cmd/version_command.h"

namespace vrex::cmd {

Result<std::unique_ptr<cli::Command>> BuildCommandTree(GlobalOptions& globals,
                                                       const cmdhelper::Invocation& invocation,
                                                       const DocumentationTable* docs) {
  std::unique_ptr<cli::Command> root = InitRootCmd(globals, invocation);
  if (Status added = commands::RegisterTableCommands(*root, invocation); !added) {
    return added.error();
  }
  RegisterLogin(*root, invocation);
  RegisterLogout(*root);
  AddGlobalOptions(*root, globals);
  RegisterVersion(*root);
  AdjustUsage(*root, docs);
  if (Status checked = CheckBuiltInTables(*root); !checked) return checked.error();
  return root;
}

}  // namespace vrex::cmd
