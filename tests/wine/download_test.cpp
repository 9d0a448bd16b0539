// "download" of vrex.exe under wine: files below nested folders of the destination, written
// through the Windows side of the output tree, an existing file replaced only by a whole new
// one, and names that would leave the destination or reach a device refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/scenarios.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

TEST(WindowsDownloadTest, FilesLandInNestedFoldersBelowTheDestination) {
  FakeFront front(
      Downloading({File("x/y/z.txt", "deep"), File("x/w.txt", "w"), File("top.txt", "t")}));
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  TempDir work;
  // The destination as a Windows path, with a folder that does not exist yet.
  ProcessResult r = client.Run({"download", "a/b/c", WindowsPath(work.path() / "new dir" / "out")});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path out = work.path() / "new dir" / "out";
  EXPECT_EQ(ReadFile(out / "x" / "y" / "z.txt"), "deep");
  EXPECT_EQ(ReadFile(out / "x" / "w.txt"), "w");
  EXPECT_EQ(ReadFile(out / "top.txt"), "t");
  std::vector<json> messages = front.Messages("DownloadFiles");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["arguments"], json::array({"a/b/c"}));
}

TEST(WindowsDownloadTest, ANameLeadingOutOfTheDestinationIsRefused) {
  for (const char* name : {"../evil.txt", "x/../../evil.txt", "..\\evil.txt"}) {
    SCOPED_TRACE(name);
    FakeFront front(Downloading({File(name, "bad")}));
    WindowsClient client;
    client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
    TempDir work;
    fs::create_directories(work.path() / "out");
    ProcessResult r = client.Run({"download", "a/b/c", WindowsPath(work.path() / "out")});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(fs::exists(work.path() / "evil.txt"));
    EXPECT_FALSE(fs::exists(work.path().parent_path() / "evil.txt"));
  }
}

TEST(WindowsDownloadTest, AForcedDownloadReplacesTheFileAndLeavesNothingElse) {
  FakeFront front(Downloading({File("f.txt", "new")}));
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  TempDir work;
  const fs::path out = work.path() / "out";
  fs::create_directories(out);
  // The old file has a second name outside: replacing it here leaves that one as it was.
  WriteFile(work.path() / "other.txt", "old content");
  fs::create_hard_link(work.path() / "other.txt", out / "f.txt");
  ProcessResult r = client.Run({"download", "a/b/c", WindowsPath(out), "--force"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(out / "f.txt"), "new");
  EXPECT_EQ(ReadFile(work.path() / "other.txt"), "old content");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(WindowsDownloadTest, NamesOfDevicesAndNamesWindowsWouldShortenAreRefused) {
  for (const char* name : {"aux.txt", "d/con", "f."}) {
    SCOPED_TRACE(name);
    FakeFront front(Downloading({File(name, "bad")}));
    WindowsClient client;
    client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
    TempDir work;
    fs::create_directories(work.path() / "out");
    ProcessResult r = client.Run({"download", "a/b/c", WindowsPath(work.path() / "out"), "-f"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(name) + ": file name is reserved on Windows"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty(work.path() / "out"));
  }
}

}  // namespace
}  // namespace vrex::testing
