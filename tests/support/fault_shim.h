#pragma once
// Running a process with tests/support/fault_shim.c preloaded: the environment entries that load
// it and choose what fails (see that file for the variables).
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace vrex::testing {

// `faults` are "VREX_FAULT_...=value" entries; the result goes into ProcessOptions::env_set.
inline std::vector<std::string> WithFaults(std::vector<std::string> faults) {
  faults.push_back("LD_PRELOAD=" + BuildFile("fault_shim.so"));
  // A sanitizer runtime insists on coming first; the shim only forwards, so the order is safe.
  const char* asan = std::getenv("ASAN_OPTIONS");
  faults.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                   (asan != nullptr && *asan != '\0' ? ":" : "") + "verify_asan_link_order=0");
  return faults;
}

}  // namespace vrex::testing
