#pragma once

namespace vrex::cmd {

// Runs the command line of this process; gives the exit status.
int Execute(int argc, char** argv);

}  // namespace vrex::cmd
