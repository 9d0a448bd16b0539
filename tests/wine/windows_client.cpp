#include "tests/wine/windows_client.h"

#include <algorithm>

#include "tests/support/fake_front.h"

namespace vrex::testing {

std::string WindowsPath(const std::filesystem::path& linux_path) {
  std::string path = std::filesystem::absolute(linux_path).string();
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

std::vector<std::string> WineCommand(const std::vector<std::string>& args) {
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

std::string TokenForLevel(int level) {
  std::string claims =
      Base64Encode(R"({"aud":"u1","eid":"alice","lvl":)" + std::to_string(level) + "}");
  std::replace(claims.begin(), claims.end(), '+', '-');
  std::replace(claims.begin(), claims.end(), '/', '_');
  claims.erase(claims.find_last_not_of('=') + 1);
  return "h." + claims + ".s";
}

void WindowsClient::LogIn(int level, const std::string& encoding, const std::string& address,
                          const std::string& ca_pem, UploadLimits limits) const {
  WriteFile(RecordPath(), R"({"serverAddress":")" + address + R"(","certificate":")" +
                              Base64Encode(ca_pem) + R"(","token":")" + TokenForLevel(level) +
                              R"(","encoding":")" + encoding + R"(","sizeOfUploadableFileChunk":)" +
                              std::to_string(limits.chunk_size) +
                              R"(,"maxNumberOfUploadableSourceFiles":100,)"
                              R"("maxTotalSizeOfUploadableSourceFiles":1048576,)"
                              R"("maxTotalSizeOfUploadableDatasetFiles":)" +
                              std::to_string(limits.dataset_limit) + "}\n");
}

}  // namespace vrex::testing
