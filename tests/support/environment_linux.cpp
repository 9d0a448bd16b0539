/*
 * Edits the test process's environment through the C library.
 */
#include <stdlib.h>

#include "tests/support/environment.h"

namespace vrex::testing {

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  // An empty string still sets the variable; only nullopt removes it.
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace vrex::testing
