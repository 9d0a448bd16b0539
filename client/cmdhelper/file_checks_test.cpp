#include "client/cmdhelper/file_checks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "client/gitignore/pattern.h"

namespace vrex::cmdhelper {
namespace {
namespace fs = std::filesystem;

class FileChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vrex-file-checks-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "src" / "dir.py");
    for (const char* name : {"src/main.py", "src/setup.py", "src/skip.py", "src/c.json",
                             "src/c.yaml", "src/c.yml", "src/skip.json"}) {
      std::ofstream(dir_ / name) << "x";
    }
    fs::create_symlink(dir_ / "src" / "main.py", dir_ / "src" / "link.py");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string P(const std::string& rel) const { return (dir_ / rel).string(); }
  fs::path dir_;
};

TEST_F(FileChecksTest, EntryRefusalsInOrder) {
  gitignore::Matcher matcher(gitignore::parsePatterns("skip.*\n", {}));
  const std::string src = P("src");
  const struct {
    std::string path;
    std::optional<std::string> problem;
  } cases[] = {
      {P("src/main.py"), std::nullopt},
      {P("src/./x/../main.py"), std::nullopt},
      {P("src/main.txt"), src + "/main.txt: invalid entry file extension"},
      {P("src/MAIN.PY"), src + "/MAIN.PY: invalid entry file extension"},
      {P("src/none.py"), src + "/none.py: no such a file"},
      {P("src/dir.py"), src + "/dir.py: not a regular file"},
      {P("src/link.py"), src + "/link.py: not a regular file"},
      {P("src/skip.py"), src + "/skip.py: is ignored by .vrexignore"},
      {P("src//setup.py"), src + "/setup.py: cannot be the entry file"},
  };
  for (const auto& c : cases) EXPECT_EQ(EntryFileProblem(c.path, &matcher), c.problem) << c.path;
  EXPECT_EQ(EntryFileProblem(P("src/skip.py"), nullptr), std::nullopt);
}

TEST_F(FileChecksTest, ConfigRefusals) {
  gitignore::Matcher matcher(gitignore::parsePatterns("skip.*\n", {}));
  const std::string src = P("src");
  EXPECT_EQ(ConfigFileProblem(P("src/c.json"), &matcher), std::nullopt);
  EXPECT_EQ(ConfigFileProblem(P("src/c.yaml"), &matcher), std::nullopt);
  EXPECT_EQ(ConfigFileProblem(P("src/c.yml"), &matcher),
            src + "/c.yml: invalid config file extension");
  EXPECT_EQ(ConfigFileProblem(P("src/no.json"), &matcher), src + "/no.json: no such a file");
  EXPECT_EQ(ConfigFileProblem(P("src/skip.json"), &matcher),
            src + "/skip.json: is ignored by .vrexignore");
}

}  // namespace
}  // namespace vrex::cmdhelper
