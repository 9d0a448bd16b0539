#pragma once

namespace vrex::cmd {

// The whole program: start-up (built-in data checks, logger and root, the command tree), then the
// one command line of this process. Gives the exit status.
int Execute(int argc, char** argv);

}  // namespace vrex::cmd
