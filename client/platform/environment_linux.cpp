/*
 * Looks variables up with getenv and returns a copy, since later environment changes may
 * invalidate its pointer.
 */
#include <cstdlib>

#include "client/platform/environment.h"

namespace vrex::platform {

std::optional<std::string> LookupEnv(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace vrex::platform
