/*
 * Keeps the process's arguments in one list that both setters replace as a whole and CommandLine()
 * lends out by reference.
 */
#include "client/cmdhelper/command_line.h"

namespace vrex::cmdhelper {
namespace {

std::vector<std::string>& Recorded() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  // Starting at 1 skips the program name and leaves argv unread when argc is 0.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  Recorded() = std::move(arguments);
}

void SetCommandLine(std::vector<std::string> arguments) {
  Recorded() = std::move(arguments);
}

const std::vector<std::string>& CommandLine() {
  return Recorded();
}

}  // namespace vrex::cmdhelper
