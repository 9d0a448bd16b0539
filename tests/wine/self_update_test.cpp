// The self-update of vrex.exe under wine: a copy of the client, told by the fake service that it
// is outdated, downloads the Windows stand-in for a newer client, moves itself aside while it
// runs, puts the new file in its place and runs the same command line with it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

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

TEST(WindowsSelfUpdateTest, TheRunningCopyIsReplacedAndTheCommandRunsAgain) {
  const fs::path stub_exe = fs::path(VREX_WINDOWS_EXE).parent_path() / "vrex-update-stub.exe";
  const std::string stub = Contents(stub_exe);
  TempDir payloads;
  WriteFile(payloads.path() / "stub.gz", updater::testing::Gzip(stub));
  json scenario = json::object();
  scenario["calls"]["Internal"]["whoami"] = json::array({{{"update", "please update"}}});
  scenario["calls"]["GetClient"] = json::array(
      {{{"file", {{"path", (payloads.path() / "stub.gz").string()}, {"chunk", 65536}}}}});
  FakeFront front(scenario.dump());

  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  TempDir install;
  fs::copy_file(VREX_WINDOWS_EXE, install.path() / "vrex.exe");
  ProcessOptions options;
  options.env_set = {client.AuthDirVariable(), "VREX_TEST_STUB_STATUS=3"};
  options.env_unset = {"VREX_UPDATE_DEPTH"};
  options.timeout = std::chrono::seconds(120);
  std::vector<std::string> argv = WineCommand({"whoami"});
  argv[1] = WindowsPath(install.path() / "vrex.exe");
  ProcessResult r = RunProcess(argv, options);

  EXPECT_EQ(r.status, 3) << r.err;
  // The stub writes its line in text mode: CR LF.
  EXPECT_EQ(r.out, "update stub ran: [whoami] depth=1\r\n");
  EXPECT_NE(r.err.find("VREX client was updated. Restarting..."), std::string::npos) << r.err;
  EXPECT_TRUE(Contents(install.path() / "vrex.exe") == stub);
  // The old executable could not be deleted while it ran: it is hidden instead. (wine lets a
  // running executable be deleted where Windows refuses; either way no visible copy is left.)
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(install.path())) names.insert(e.path().filename());
  if (names.count(".vrex.exe.old") != 0) {
    ProcessResult attributes = RunProcess(
        {VREX_WINE_RUN, "cmd", "/c", "attrib", WindowsPath(install.path() / ".vrex.exe.old")});
    EXPECT_NE(attributes.out.find("H"), std::string::npos) << attributes.out;
    names.erase(".vrex.exe.old");
  }
  EXPECT_EQ(names, std::set<std::string>{"vrex.exe"});
  std::vector<json> asked = front.Messages("GetClient");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0]["platform"], "windows amd64");
}

}  // namespace
}  // namespace vrex::testing
