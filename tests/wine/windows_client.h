#pragma once
// The Windows client (vrex.exe) run under wine as a user would run it, with its own login
// directory. Paths handed to it are Windows paths (drive Z: is the Linux root under wine).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/login_record.h"
#include "tests/support/process.h"

namespace vrex::testing {

// "Z:\tmp\x" for "/tmp/x".
std::string WindowsPath(const std::filesystem::path& linux_path);

// The command that starts vrex.exe under wine, followed by `args`.
std::vector<std::string> WineCommand(const std::vector<std::string>& args);

// The upload limits of a stored login record.
struct UploadLimits {
  uint64_t chunk_size = 1048576;
  uint64_t dataset_limit = 1048576;
  uint64_t max_source_size = 1048576;
};

class WindowsClient {
 public:
  ProcessResult Run(const std::vector<std::string>& args, std::string stdin_data = {}) const;

  // Writes a stored login record of user "alice" at `level`, for a service at `address` whose
  // certificate is signed by `ca_pem`.
  void LogIn(int level, const std::string& encoding, const std::string& address,
             const std::string& ca_pem, UploadLimits limits = {}) const;

  const TempDir& auth() const { return auth_; }
  std::filesystem::path RecordPath() const { return auth_.path() / ".vrex_auth"; }
  // "VREX_AUTH_DIR=<the login directory as a Windows path>".
  std::string AuthDirVariable() const { return "VREX_AUTH_DIR=" + WindowsPath(auth_.path()); }

 private:
  TempDir auth_;
};

}  // namespace vrex::testing
