#pragma once
// Runs a built client variant with a throwaway login directory.
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vrex::testing {

inline ProcessResult RunVariant(const std::string& binary, std::vector<std::string> args) {
  TempDir auth;
  args.insert(args.begin(), BuildFile(binary));
  ProcessOptions options;
  options.env_set = {"VREX_AUTH_DIR=" + auth.str()};
  return RunProcess(args, options);
}

inline ProcessResult RunVrex(std::vector<std::string> args) {
  return RunVariant("vrex", std::move(args));
}

}  // namespace vrex::testing
