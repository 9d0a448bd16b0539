#pragma once
// Why the words typed name no command of this user's tree: one warning line beside what the
// parser prints (whose help, errors and exit statuses stay as they are).
#include "client/cli/execute.h"
#include "client/cmdhelper/login_state.h"

namespace vrex::cmd {

// The explainers of the client's command line. For a word that names no command, before the
// help or error it leads to, the first that applies of: the catalog has the command but no
// usable login is stored (none, or the reason it can't be read, with the login folder), and
// "vrex login" is the way; the catalog has it, but not for this user's level (which levels may
// use it); an unknown command (with up to three of this user's commands it may mean). For an
// option the command has at other levels only, after the parser's error: which levels may use
// it. The login is the invocation's; it outlives the explainers.
cli::Explainers CommandHints(const cmdhelper::Login& login);

}  // namespace vrex::cmd
