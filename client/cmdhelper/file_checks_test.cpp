/*
 * Runs the entry and configuration file tests against real files in a temporary directory. The
 * fixture builds the same tree before each test, and the cases compare the full answer: nothing
 * for an accepted path, or the cleaned path with the reason of the first failing test. P spells
 * the input as typed and Src spells the path expected in the refusal.
 */
#include "client/cmdhelper/file_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/gitignore/pattern.h"
#include "tests/support/process.h"

namespace vrex::cmdhelper {
namespace {
namespace fs = std::filesystem;

class FileChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory with a ".py" ending passes the ending and existence tests, so only the
    // regular-file test can refuse it. Creating it also creates src for the files below.
    fs::create_directories(dir_.path() / "src" / "dir.py");
    for (const char* name :
         {"main.py", "setup.py", "skip.py", "c.json", "c.yaml", "c.yml", "skip.json"}) {
      std::ofstream(dir_.path() / "src" / name) << "x";
    }
  }
  // A path as the user typed it ("/" between the elements of `rel`).
  std::string P(const std::string& rel) const { return (dir_.path() / rel).string(); }
  // The cleaned path of src/`name`, with the system's separator.
  std::string Src(const std::string& name) const { return (dir_.path() / "src" / name).string(); }
  testing::TempDir dir_;
};

TEST_F(FileChecksTest, EntryRefusalsInOrder) {
  gitignore::Matcher matcher(gitignore::parsePatterns("skip.*\n", {}));
  // No main.txt is created, yet its ending is what gets refused, so the ending is judged before
  // the file is looked up. Nor is there an x: "src/./x/../main.py" is shortened to src/main.py as
  // text.
  std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {P("src/main.py"), std::nullopt},
      {P("src/./x/../main.py"), std::nullopt},
      {P("src/main.txt"), Src("main.txt") + ": invalid entry file extension"},
      {P("src/MAIN.PY"), Src("MAIN.PY") + ": invalid entry file extension"},
      {P("src/none.py"), Src("none.py") + ": no such a file"},
      {P("src/dir.py"), Src("dir.py") + ": not a regular file"},
      {P("src/skip.py"), Src("skip.py") + ": is ignored by .vrexignore"},
      {P("src//setup.py"), Src("setup.py") + ": cannot be the entry file"},
  };
#ifndef _WIN32  // wine makes no symbolic links
  // The target is a regular file, so a check that followed the link would accept it.
  fs::create_symlink(dir_.path() / "src" / "main.py", dir_.path() / "src" / "link.py");
  cases.push_back({P("src/link.py"), Src("link.py") + ": not a regular file"});
#endif
  for (const auto& [path, problem] : cases) {
    EXPECT_EQ(EntryFileProblem(path, &matcher), problem) << path;
  }
  // Without a matcher the ignore test drops out, and the file refused above passes.
  EXPECT_EQ(EntryFileProblem(P("src/skip.py"), nullptr), std::nullopt);
}

TEST_F(FileChecksTest, ConfigRefusals) {
  gitignore::Matcher matcher(gitignore::parsePatterns("skip.*\n", {}));
  EXPECT_EQ(ConfigFileProblem(P("src/c.json"), &matcher), std::nullopt);
  EXPECT_EQ(ConfigFileProblem(P("src/c.yaml"), &matcher), std::nullopt);
  // c.yml exists and is not ignored, so its ending alone causes the refusal.
  EXPECT_EQ(ConfigFileProblem(P("src/c.yml"), &matcher),
            Src("c.yml") + ": invalid config file extension");
  EXPECT_EQ(ConfigFileProblem(P("src/no.json"), &matcher), Src("no.json") + ": no such a file");
  EXPECT_EQ(ConfigFileProblem(P("src/skip.json"), &matcher),
            Src("skip.json") + ": is ignored by .vrexignore");
}

}  // namespace
}  // namespace vrex::cmdhelper
