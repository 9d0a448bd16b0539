#pragma once
// A throwaway login directory holding a stored login record written by hand, and running the
// client with it: what a user who logged in at some level would get.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vrex::testing {

struct Login {
  int level = 0;
  std::string encoding = "UTF-8";
  std::string address = "localhost:1";  // the service the client talks to
  std::string ca_pem = "unused";        // the root it trusts
  // The stored upload limits.
  uint64_t chunk_size = 1048576;
  uint64_t max_source_files = 100;
  uint64_t max_source_size = 1048576;
  uint64_t dataset_limit = 1048576;
};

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

// A login token of user "u1", account "alice", at `level`.
std::string TokenForLevel(int level);

// `level=fatal msg="<text>"`: how the logger writes a fatal line whose text has a blank.
std::string FatalLine(const std::string& text);

// Standard error of a runner error: "Error:", the text, then the usage starting with `use_line`.
std::string RunnerErrorStart(const std::string& text, const std::string& use_line);

}  // namespace vrex::testing
