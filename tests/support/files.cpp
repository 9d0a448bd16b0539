// The parts of process.h that are the same on every system: where the build's files are, and
// temporary directories and files, and a text's lines.
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "tests/support/process.h"

namespace vrex::testing {

std::string BuildFile(const std::string& name) {
  // The same tests also run against another client executable, such as the release build's.
  if (name == "vrex") {
    const char* client = std::getenv("VREX_TEST_CLIENT");
    if (client != nullptr && *client != '\0') return client;
  }
  const char* dir = std::getenv("VREX_BUILD_DIR");
  return std::string(dir != nullptr ? dir : "build") + "/" + name;
}

std::string SourceFile(const std::string& relative) {
  const char* dir = std::getenv("VREX_SOURCE_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/" + relative;
}

TempDir::TempDir() {
  namespace fs = std::filesystem;
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    fs::path candidate = base / ("vrex-test-" + std::to_string(random()));
    std::error_code ec;
    // Creating the directory is the atomic step: a name another test took is not reused.
    if (fs::create_directory(candidate, ec)) {
      fs::permissions(candidate, fs::perms::owner_all, ec);
      path_ = std::move(candidate);
      return;
    }
    if (ec) throw std::runtime_error("temporary directory: " + ec.message());
  }
  throw std::runtime_error("temporary directory: no free name");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Files a test made read-only must not keep the directory alive.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace vrex::testing
