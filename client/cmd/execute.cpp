#include "client/cmd/execute.h"

namespace vrex::cmd {

int Execute(int, char**) { return 0; }

}  // namespace vrex::cmd
