// Runs ReplaceRunningClient on its own executable, for updater_running_copy_test: argv[1] names the
// download file, argv[2] the renames that fail ("none", "final"). Prints "updated" or the error,
// and ends with 0 or 1. "--version" alone ends with 0, as a client that starts does.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "client/platform/replace_files.h"
#include "client/updater/goupdate/goupdate.h"
#include "client/updater/updater.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--version") return 0;
  if (argc != 3) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string download((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  const std::string fail = argv[2];
  vrex::updater::goupdate::FileOperations files;
  files.Rename = [fail](const std::filesystem::path& from,
                        const std::filesystem::path& to) -> vrex::Status {
    const std::string name = from.filename().string();
    if (fail == "final" && name.starts_with(".vrex.new-")) {
      return vrex::Fail("rename into place failed");
    }
    return vrex::platform::RenameFile(from, to);
  };
  vrex::Status updated = vrex::updater::ReplaceRunningClient(download, files);
  std::printf("%s\n", updated ? "updated" : updated.error().message().c_str());
  return updated ? 0 : 1;
}
