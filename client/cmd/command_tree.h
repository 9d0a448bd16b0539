#pragma once
// The whole command tree of one invocation, built the same way by the client at start-up and by
// the manual-page writer.
#include <memory>

#include "client/base/result.h"
#include "client/cli/command.h"
#include "client/cmd/document_url.h"
#include "client/cmd/root.h"
#include "client/cmdhelper/invocation.h"

namespace vrex::cmd {

// The root (InitRootCmd) with, in this order: the commands of the command table the
// invocation's login may use, "login", "logout", the global options, "version" and the usage
// adjustment (with `docs` given, the documentation lines). `globals`, `invocation` and `docs`
// outlive the tree. A defect of the built-in tables (the catalog's, the finished tree's:
// CheckBuiltInTables) is an internal error.
Result<std::unique_ptr<cli::Command>> BuildCommandTree(GlobalOptions& globals,
                                                       const cmdhelper::Invocation& invocation,
                                                       const DocumentationTable* docs);

}  // namespace vrex::cmd
