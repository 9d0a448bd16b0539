#pragma once
// A throwaway login directory holding a stored login record written by hand, and running the
// client with it: what a user who logged in at some level would get.
#include <string>
#include <vector>

#include "tests/support/login_record.h"
#include "tests/support/process.h"

namespace vrex::testing {

class LoggedIn {
 public:
  explicit LoggedIn(const Login& login);

  // Runs the built client with `args` in this login directory.
  ProcessResult Run(const std::vector<std::string>& args, ProcessOptions options = {}) const;
  // The same with standard error joined to standard output, to see their order (out).
  ProcessResult RunMerged(const std::vector<std::string>& args, ProcessOptions options = {}) const;
  // Runs `shell_command` with /bin/sh in this login directory, "$@" being the client and `args`.
  ProcessResult RunInShell(const std::string& shell_command, const std::vector<std::string>& args,
                           ProcessOptions options = {}) const;

 private:
  TempDir dir_;
};

// `level=<level> msg=<text>`: how the logger writes a line's message at `level`.
std::string Logged(const std::string& level, const std::string& text);

// `level=fatal msg="<text>"`: how the logger writes a fatal line whose text has a blank.
std::string FatalLine(const std::string& text);

// Standard error of a runner error: "Error:", the text, then the usage starting with `use_line`.
std::string RunnerErrorStart(const std::string& text, const std::string& use_line);

}  // namespace vrex::testing
