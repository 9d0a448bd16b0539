#pragma once
// Running this program's own command line once more, as a child the process waits for: how a
// freshly replaced client takes over the command the user typed.
#include <string>

#include "client/base/result.h"

namespace vrex::platform {

// Starts the command line this process was started with (argument 0 looked up the way the shell
// does, the other arguments unchanged) with the same standard streams and environment, plus
// `env_name` set to `env_value`, waits for it to end and gives its exit status (128 + the signal
// number when a signal ended it). An error when it can't be started or waited for.
Result<int> RunCommandLineAgain(const std::string& env_name, const std::string& env_value);

}  // namespace vrex::platform
