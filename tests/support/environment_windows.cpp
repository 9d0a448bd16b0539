/*
 * Sets variables through the wide-character call, so UTF-8 text beyond ASCII survives; a null
 * value removes the variable.
 */
#include <windows.h>

#include "tests/support/command_line_windows.h"
#include "tests/support/environment.h"

namespace vrex::testing {

void SetEnv(const std::string& name, const std::optional<std::string>& value) {
  ::SetEnvironmentVariableW(WideFromUtf8(name).c_str(),
                            value ? WideFromUtf8(*value).c_str() : nullptr);
}

}  // namespace vrex::testing
