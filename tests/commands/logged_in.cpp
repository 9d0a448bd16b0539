/*
 * Builds a login without a service: the constructor writes a login record into a temporary
 * directory, and the run methods point the client at it through VREX_AUTH_DIR. Those methods
 * differ only in how they start the client: directly, with both output streams joined, or inside a
 * caller's shell command. The remaining functions build the token and the error texts that tests
 * compare with.
 */
#include "tests/commands/logged_in.h"

#include <algorithm>

#include "tests/support/fake_front.h"

namespace vrex::testing {
namespace {

std::string Base64Url(const std::string& bytes) {
  std::string text = Base64Encode(bytes);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  // Drops the padding: "YQ==" has its last other character at index 1, so erasing from 2 leaves
  // "YQ". For empty text npos + 1 wraps to 0, which erases nothing.
  text.erase(text.find_last_not_of('=') + 1);
  return text;
}

}  // namespace

std::string TokenForLevel(int level) {
  // Only the middle part carries data; for level 4 it encodes {"aud":"u1","eid":"alice","lvl":4}.
  return "h." + Base64Url(R"({"aud":"u1","eid":"alice","lvl":)" + std::to_string(level) + "}") +
         ".s";
}

LoggedIn::LoggedIn(const Login& login) {
  // Address and encoding are inserted without JSON escaping, so they must contain no quotes or
  // backslashes. The certificate goes in as Base64, which also takes care of its line breaks.
  WriteFile(
      dir_.path() / ".vrex_auth",
      R"({"serverAddress":")" + login.address + R"(","certificate":")" +
          Base64Encode(login.ca_pem) + R"(","token":")" + TokenForLevel(login.level) +
          R"(","encoding":")" + login.encoding + R"(","sizeOfUploadableFileChunk":)" +
          std::to_string(login.chunk_size) + R"(,"maxNumberOfUploadableSourceFiles":)" +
          std::to_string(login.max_source_files) + R"(,"maxTotalSizeOfUploadableSourceFiles":)" +
          std::to_string(login.max_source_size) + R"(,"maxTotalSizeOfUploadableDatasetFiles":)" +
          std::to_string(login.dataset_limit) + "}\n");
}

ProcessResult LoggedIn::Run(const std::vector<std::string>& args, ProcessOptions options) const {
  std::vector<std::string> argv{VrexBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  // Appended to the by-value copy, so the caller's own variables stay in force.
  options.env_set.push_back("VREX_AUTH_DIR=" + dir_.str());
  return RunProcess(argv, options);
}

ProcessResult LoggedIn::RunMerged(const std::vector<std::string>& args,
                                  ProcessOptions options) const {
  // The word "sh" becomes $0, so "$@" starts with the client. exec replaces the shell, so the
  // status is the client's own.
  std::vector<std::string> argv{"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", VrexBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  options.env_set.push_back("VREX_AUTH_DIR=" + dir_.str());
  return RunProcess(argv, options);
}

ProcessResult LoggedIn::RunInShell(const std::string& shell_command,
                                   const std::vector<std::string>& args,
                                   ProcessOptions options) const {
  // The client runs only if shell_command itself expands "$@".
  std::vector<std::string> argv{"/bin/sh", "-c", shell_command, "sh", VrexBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  options.env_set.push_back("VREX_AUTH_DIR=" + dir_.str());
  return RunProcess(argv, options);
}

// The text is inserted as it stands, so callers must pass quotes already escaped as the logger
// prints them.
std::string FatalLine(const std::string& text) {
  return "level=fatal msg=\"" + text + "\"";
}

std::string RunnerErrorStart(const std::string& text, const std::string& use_line) {
  return "Error: " + text + "\nUsage:\n  " + use_line + "\n";
}

}  // namespace vrex::testing
