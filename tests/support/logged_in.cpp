/*
 * Writes one login record into a private directory and points each client run at it through
 * VREX_AUTH_DIR. The runs of one object share that directory, so what one run changes there is
 * what the next one finds. The free functions build the log and error text that tests compare with
 * the output.
 */
#include "tests/support/logged_in.h"

#include "client/logger/logger.h"

namespace vrex::testing {

LoggedIn::LoggedIn(const Login& login) {
  WriteFile(dir_.path() / ".vrex_auth", LoginRecord(login));
}

ProcessResult LoggedIn::Run(const std::vector<std::string>& args, ProcessOptions options) const {
  std::vector<std::string> argv{VrexBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Added last, so it wins over a VREX_AUTH_DIR the caller put in env_set: RunProcess applies the
  // entries in order.
  options.env_set.push_back("VREX_AUTH_DIR=" + dir_.str());
  return RunProcess(argv, options);
}

ProcessResult LoggedIn::RunMerged(const std::vector<std::string>& args,
                                  ProcessOptions options) const {
  // "sh" fills $0, so "$@" starts at the client's path. With exec the client replaces the shell,
  // so the exit status and any signal are its own.
  std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", VrexBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  options.env_set.push_back("VREX_AUTH_DIR=" + dir_.str());
  return RunProcess(argv, options);
}

ProcessResult LoggedIn::RunInShell(const std::string& shell_command,
                                   const std::vector<std::string>& args,
                                   ProcessOptions options) const {
  std::vector<std::string> argv{"/bin/sh", "-c", shell_command, "sh", VrexBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  options.env_set.push_back("VREX_AUTH_DIR=" + dir_.str());
  return RunProcess(argv, options);
}

std::string Logged(const std::string& level, const std::string& text) {
  return "level=" + level + " msg=" + logger::FormatValue(text);
}

std::string FatalLine(const std::string& text) {
  // The text goes in as it is, without the escaping FormatValue may do.
  return "level=fatal msg=\"" + text + "\"";
}

std::string RunnerErrorStart(const std::string& text, const std::string& use_line) {
  return "Error: " + text + "\nUsage:\n  " + use_line + "\n";
}

}  // namespace vrex::testing
