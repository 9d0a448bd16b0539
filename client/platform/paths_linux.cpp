/*
 * Finds the temporary directory from the environment, and the home directory from the user
 * database before the environment.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "client/platform/paths.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

std::filesystem::path TempDir() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return (dir != nullptr && *dir != '\0') ? std::filesystem::path(dir)
                                          : std::filesystem::path("/tmp");
}

Result<std::string> CurrentUserHomeDir() {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  // The strings in pw point into buf, so the directory is copied out before returning.
  int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
  if (rc != 0 || found == nullptr) {
    // Like most tools, fall back to $HOME when the user database has no entry.
    if (const char* home = std::getenv("HOME")) return std::string(home);
    // A zero rc means the lookup worked but found no entry, so no system reason is appended.
    return Fail(std::string("user: unknown userid ") + std::to_string(::getuid()) +
                (rc != 0 ? std::string(": ") + SystemMessage(rc) : std::string()));
  }
  return std::string(found->pw_dir != nullptr ? found->pw_dir : "");
}

}  // namespace vrex::platform
