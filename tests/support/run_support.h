#pragma once
// Helpers of the run tests: a source tree on disk, a login of the fake service, what the service
// received on Run, and the client's log messages.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/login_record.h"
#include "tests/support/process.h"

namespace vrex::testing {

// A source tree in a fresh directory (removed with it).
class Tree {
 public:
  // Writes `content` to `rel`, making its directories.
  Tree& Add(const std::string& rel, const std::string& content = "");
  // A file of `size` bytes that no compressor shrinks.
  Tree& AddRandom(const std::string& rel, uint64_t size);
  std::filesystem::path path() const { return dir_.path(); }
  std::string Path(const std::string& rel) const { return (dir_.path() / rel).string(); }

 private:
  TempDir dir_;
};

// `login` with the address of `front` and the root it trusts.
Login At(const FakeFront& front, Login login = {});

// The Run messages as short texts: "request", "sos <size> <number>", "content <filename>
// <filesize> <position> <chunk>", "eos".
std::vector<std::string> RunStream(const FakeFront& front);
// The `content` file names (first pieces only).
std::vector<std::string> SentFiles(const FakeFront& front);
// The request of the Run call.
nlohmann::json RunRequest(const FakeFront& front);

// The msg values of the client's log lines, in order.
std::vector<std::string> LogMessages(const std::string& err);

// A scenario whose Run call receives up to the end of the upload, then answers with `steps`.
std::string RunScenario(const nlohmann::json& steps = nlohmann::json::array({{{"say", "done\n"}}}));

}  // namespace vrex::testing
