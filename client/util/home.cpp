/*
 * Finds the login directory, with the environment variable taking precedence over the user lookup,
 * and converts between UTF-8 strings and filesystem paths.
 */
#include "client/util/home.h"

#include "client/platform/environment.h"
#include "client/platform/paths.h"

namespace vrex::util {

Result<std::string> GetHomeDir() {
  if (std::optional<std::string> dir = platform::LookupEnv("VREX_AUTH_DIR")) {
    // Set but empty is an error, not a reason to fall back to the home directory.
    if (dir->empty()) return Fail("VREX_AUTH_DIR environment variable is not valid");
    return *dir;
  }
  Result<std::string> home = platform::CurrentUserHomeDir();
  if (!home) return Fail("looking up the current user failed: " + home.error().message());
  if (home->empty()) return Fail("user home directory is not valid");
  return home;
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
  std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace vrex::util
