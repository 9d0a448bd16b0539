// The self-update of vrex.exe under wine: a copy of the client, told by the fake service that it
// is outdated, downloads the Windows stand-in for a newer client, moves itself aside while it
// runs, puts the new file in its place and runs the same command line with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <utility>

#include "client/updater/test_gzip.h"
#include "tests/support/fake_front.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(fs::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

std::string StubBytes() {
  return Contents(fs::path(VREX_WINDOWS_EXE).parent_path() / "vrex-update-stub.exe");
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// A copy of vrex.exe in a directory of its own, told by the service to update to `served`.
class Update {
 public:
  explicit Update(const std::string& served) {
    WriteFile(payloads_.path() / "new.gz", updater::testing::Gzip(served));
    json scenario = json::object();
    scenario["calls"]["Internal"]["whoami"] = json::array({{{"update", "please update"}}});
    scenario["calls"]["GetClient"] = json::array(
        {{{"file", {{"path", (payloads_.path() / "new.gz").string()}, {"chunk", 65536}}}}});
    front_.emplace(scenario.dump());
    client_.LogIn(0, "UTF-8", front_->ip_address(), front_->ca_pem());
    fs::copy_file(VREX_WINDOWS_EXE, exe());
  }

  fs::path dir() const { return install_.path(); }
  fs::path exe() const { return install_.path() / "vrex.exe"; }
  const FakeFront& front() const { return *front_; }

  ProcessResult Run() const {
    ProcessOptions options;
    options.env_set = {client_.AuthDirVariable(), "VREX_TEST_STUB_STATUS=3"};
    options.env_unset = {"VREX_UPDATE_DEPTH"};
    options.timeout = std::chrono::seconds(120);
    std::vector<std::string> argv = WineCommand({"whoami"});
    argv[1] = WindowsPath(exe());
    return RunProcess(argv, options);
  }

 private:
  TempDir payloads_;
  std::optional<FakeFront> front_;
  WindowsClient client_;
  TempDir install_;
};

TEST(WindowsSelfUpdateTest, TheRunningCopyIsReplacedAndTheCommandRunsAgain) {
  const std::string stub = StubBytes();
  Update update(stub);
  ProcessResult r = update.Run();
  const fs::path& install_path = update.dir();
  const FakeFront& front = update.front();

  EXPECT_EQ(r.status, 3) << r.err;
  // The stub writes its line in text mode: CR LF.
  EXPECT_EQ(r.out, "update stub ran: [whoami] depth=1\r\n");
  EXPECT_NE(r.err.find("VREX client was updated. Restarting..."), std::string::npos) << r.err;
  EXPECT_TRUE(Contents(update.exe()) == stub);
  // The old executable could not be deleted while it ran: it is hidden instead. (wine lets a
  // running executable be deleted where Windows refuses; either way no visible copy is left.)
  std::set<std::string> names = Names(install_path);
  if (names.count(".vrex.exe.old") != 0) {
    ProcessResult attributes = RunProcess(
        {VREX_WINE_RUN, "cmd", "/c", "attrib", WindowsPath(install_path / ".vrex.exe.old")});
    EXPECT_NE(attributes.out.find("H"), std::string::npos) << attributes.out;
    names.erase(".vrex.exe.old");
  }
  EXPECT_EQ(names, std::set<std::string>{"vrex.exe"});
  std::vector<json> asked = front.Messages("GetClient");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["platform"], "windows amd64");
}

TEST(WindowsSelfUpdateTest, ANewClientThatDoesNotStartLeavesTheOldOne) {
  // An executable image that imports from a library no system has: the loader gives up on it.
  std::string missing_library = StubBytes();
  const size_t at = missing_library.find("KERNEL32.dll");
  ASSERT_NE(at, std::string::npos);
  missing_library.replace(at, 8, "KERNEX32");
  // One whose entry point lies in its headers, which are not code: it crashes at once, and its
  // file stays in use until its process is wholly gone.
  std::string crashing = StubBytes();
  const uint32_t pe =
      static_cast<unsigned char>(crashing[0x3c]) | static_cast<unsigned char>(crashing[0x3d]) << 8;
  const size_t entry = pe + 24 + 16;  // the optional header's AddressOfEntryPoint
  ASSERT_LT(entry + 4, crashing.size());
  crashing.replace(entry, 4, std::string("\x10\0\0\0", 4));
  for (const auto& [name, bytes] :
       {std::pair<std::string, std::string>{"a missing library", missing_library},
        {"a crash", crashing}}) {
    SCOPED_TRACE(name);
    Update update(bytes);
    const std::string before = Contents(update.exe());
    ProcessResult r = update.Run();

    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("level=fatal msg=\"unable to update: the new client does not start: "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("VREX client was updated"), std::string::npos) << r.err;
    EXPECT_TRUE(Contents(update.exe()) == before);
    EXPECT_EQ(Names(update.dir()), std::set<std::string>{"vrex.exe"});
  }
}

}  // namespace
}  // namespace vrex::testing
