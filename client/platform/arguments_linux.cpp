// Linux side of the command line: argv is the authority.
#include "client/platform/arguments.h"

namespace vrex::platform {

std::vector<std::string> CommandLineArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return args;
}

bool ArgumentsAreUnicode() {
  return false;
}

void PrepareStandardStreams() {}

}  // namespace vrex::platform
