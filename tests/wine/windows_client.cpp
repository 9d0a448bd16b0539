/*
 * Lets the tests start the Windows client as a wine process: Linux paths are rewritten for drive
 * Z:, and each client object keeps its login in a temporary directory that Run passes on as an
 * environment variable, so LogIn comes before a Run that needs it.
 */
#include "tests/wine/windows_client.h"

#include <algorithm>

namespace vrex::testing {

std::string WindowsPath(const std::filesystem::path& linux_path) {
  // Made absolute first, because "Z:" without a backslash after it would mean the drive's current
  // directory, not its root.
  std::string path = std::filesystem::absolute(linux_path).string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::vector<std::string> WineCommand(const std::vector<std::string>& args) {
  // The executable must stay second: the self-update test overwrites argv[1] with the path of its
  // own copy.
  std::vector<std::string> argv{VREX_WINE_RUN, VREX_WINDOWS_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

ProcessResult WindowsClient::Run(const std::vector<std::string>& args,
                                 std::string stdin_data) const {
  ProcessOptions options;
  options.env_set = {AuthDirVariable()};
  options.stdin_data = std::move(stdin_data);
  options.timeout = std::chrono::seconds(60);
  return RunProcess(WineCommand(args), options);
}

void WindowsClient::LogIn(int level, const std::string& encoding, const std::string& address,
                          const std::string& ca_pem, UploadLimits limits) const {
  WriteFile(RecordPath(), LoginRecord({.level = level,
                                       .encoding = encoding,
                                       .address = address,
                                       .ca_pem = ca_pem,
                                       .chunk_size = limits.chunk_size,
                                       .max_source_size = limits.max_source_size,
                                       .dataset_limit = limits.dataset_limit}));
}

}  // namespace vrex::testing
