#include <string.h>

#include "client/platform/system_error.h"

namespace vrex::platform {

std::string SystemMessage(int code) {
  // The GNU strerror_r: safe from any thread, unlike strerror.
  char buffer[256];
  const char* text = ::strerror_r(code, buffer, sizeof buffer);
  if (text == nullptr || *text == '\0') return "error " + std::to_string(code);
  return text;
}

}  // namespace vrex::platform
