// "download" of vrex.exe under wine: files below nested folders of the destination, written
// through the Windows side of the output tree, an existing file replaced only by a whole new
// one that keeps its attributes, and names that would leave the destination or reach a device
// refused.
#include <gtest/gtest.h>

#include <cctype>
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

// What attrib says of `path` under wine: the attribute letters before its name ("A    H").
std::string Attributes(const fs::path& path) {
  ProcessResult r = RunProcess({VREX_WINE_RUN, "attrib", WindowsPath(path)});
  return r.out.substr(0, r.out.find("Z:"));
}

// `change` sets or clears one attribute ("+h", "-r"). Wine's attrib now and then ends with status 1
// having changed nothing while other wine programs start: what counts is what it shows afterwards.
void SetAttributes(const fs::path& path, const std::string& change) {
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(change[1])));
  std::string last;
  for (int attempt = 0; attempt < 5; ++attempt) {
    ProcessResult r = RunProcess({VREX_WINE_RUN, "attrib", change, WindowsPath(path)});
    last = r.out + r.err;
    const bool shown = Attributes(path).find(letter) != std::string::npos;
    if (r.status == 0 && shown == (change[0] == '+')) return;
  }
  FAIL() << "attrib " << change << " " << path << ": " << last;
}

// A forced download replaces a file the way Windows programs do: the new file keeps the old
// one's attributes (hidden and system here, as wine shows them), and a read-only file, which
// could not be written in place, is not replaced at all.
TEST(WindowsDownloadTest, AForcedDownloadKeepsTheReplacedFilesAttributesAndSparesAReadOnlyOne) {
  WindowsClient client;
  TempDir work;
  const fs::path out = work.path() / "out";
  fs::create_directories(out);
  WriteFile(out / "hidden.txt", "old");
  SetAttributes(out / "hidden.txt", "+h");
  WriteFile(out / "system.txt", "old");
  SetAttributes(out / "system.txt", "+s");
  {
    FakeFront front(Downloading(
        {File("hidden.txt", "new"), File("system.txt", "new"), File("fresh.txt", "new")}));
    client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
    ProcessResult r = client.Run({"download", "a/b/c", WindowsPath(out), "--force"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(ReadFile(out / "hidden.txt"), "new");
  EXPECT_NE(Attributes(out / "hidden.txt").find('H'), std::string::npos)
      << Attributes(out / "hidden.txt");
  EXPECT_NE(Attributes(out / "system.txt").find('S'), std::string::npos)
      << Attributes(out / "system.txt");
  EXPECT_EQ(Attributes(out / "fresh.txt").find_first_of("HSR"), std::string::npos)
      << Attributes(out / "fresh.txt");

  WriteFile(out / "ro.txt", "read only");
  SetAttributes(out / "ro.txt", "+r");
  FakeFront front(Downloading({File("ro.txt", "new")}));
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  ProcessResult r = client.Run({"download", "a/b/c", WindowsPath(out), "--force"});
  EXPECT_EQ(r.status, 1) << r.err;
  // The system's text: "access denied" under wine, "access is denied" on Windows.
  EXPECT_NE(r.err.find("ro.txt: access"), std::string::npos) << r.err;
  SetAttributes(out / "ro.txt", "-r");
  EXPECT_EQ(ReadFile(out / "ro.txt"), "read only");
  int entries = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 4);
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
