/*
 * Builds small source trees in a temporary directory, runs ReadPatterns on them and compares the
 * patterns or the error text it returns. Patterns are flattened by Summary, so one comparison
 * checks their order and their domains together. The debug log, held by LogCapture, shows which
 * directories were visited, including those that add no pattern. One test passes the result on to
 * a Matcher to see the domains take effect on paths. Cases that need symbolic links, device files
 * or POSIX modes are left out on Windows.
 */
#include "client/gitignore/read_patterns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/gitignore/matcher.h"
#include "client/logger/logger.h"
#include "client/platform/system_error.h"
#include "tests/support/process.h"

namespace vrex::gitignore {
namespace {

namespace fs = std::filesystem;
using vrex::testing::TempDir;

// ReadDirectory logs paths joined by fs::path, which puts in the platform's separator; expected
// paths are written with "/" and converted with this.
constexpr char kSeparator = static_cast<char>(fs::path::preferred_separator);

// Creates the missing parents first, so a test can write a/z/.vrexignore without making a or the
// root, and in whatever order it likes.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  vrex::testing::WriteFile(file, text);
}

// The patterns as "domain:pattern" texts, in order.
std::vector<std::string> Summary(const std::vector<Pattern>& patterns) {
  // The domain leaves out the source directory: a line of the root file gives ":r1", one from a/c
  // gives "a/c:ac". Just the first element of a pattern is shown, so tests using this keep to
  // patterns without "/".
  std::vector<std::string> out;
  for (const auto& p : patterns) {
    std::string domain;
    for (const auto& d : p.domain()) domain += (domain.empty() ? "" : "/") + d;
    out.push_back(domain + ":" + p.pattern().front());
  }
  return out;
}

// Captures the debug log lines written while it lives.
class LogCapture {
 public:
  // The visited paths are logged at debug level, so the level must be raised before ReadPatterns
  // runs. The writer holds `this`, so the object has to stay where it is while it captures.
  LogCapture() {
    logger::SetLevel(logger::Level::kDebug);
    logger::SetWriter([this](std::string_view line) { lines_.emplace_back(line); });
  }
  // Takes the writer away before lines_ is destroyed; a later log call would otherwise append to a
  // dead vector.
  ~LogCapture() {
    logger::SetWriter(nullptr);
    logger::SetLevel(logger::Level::kInfo);
  }
  // The paths logged as "readPatternsRecursively: <path>", relative to `base`.
  std::vector<std::string> ReadPaths(const std::string& base) const {
    std::vector<std::string> out;
    const std::string marker = "readPatternsRecursively: ";
    for (const auto& line : lines_) {
      // Looked for anywhere in the line, so text the logger puts before the message doesn't
      // matter; lines without the marker are skipped.
      auto at = line.find(marker);
      if (at == std::string::npos) continue;
      std::string path = line.substr(at + marker.size());
      while (!path.empty() && (path.back() == '\n' || path.back() == '"')) path.pop_back();
      // The line's quoting doubles a backslash (Windows separators).
      for (size_t pos = path.find("\\\\"); pos != std::string::npos;
           pos = path.find("\\\\", pos + 1)) {
        // Drops one backslash of the pair, and the next search starts after the one kept. Four in
        // a row therefore become two, not one.
        path.erase(pos, 1);
      }
      // A path outside `base` is kept whole, so a directory read by mistake would show up in the
      // comparison.
      if (path.starts_with(base)) path = path.substr(base.size());
      out.push_back(path);
    }
    return out;
  }

 private:
  std::vector<std::string> lines_;
};

// A directory's own patterns come before those of its subdirectories, and a whole subtree before
// the next sibling: a, a/c, a/z, then b.
TEST(ReadPatterns, WalksNestedFilesInByteOrder) {
  TempDir tmp;
  const fs::path root = tmp.path() / "src";
  Write(root / ".vrexignore", "r1\n");
  Write(root / "b" / ".vrexignore", "b1\n");
  // Mixes a CR LF ending with a last line that has no line end; both must come out as clean names,
  // "a1" and "a2".
  Write(root / "a" / ".vrexignore", "a1\r\na2");
  Write(root / "a" / "z" / ".vrexignore", "az\n");
  Write(root / "a" / "c" / ".vrexignore", "ac\n");
  // Upper case comes first ("Z" rather than "B": Windows names that differ only in case are one).
  Write(root / "Z" / ".vrexignore", "Z1\n");
  // In UTF-8 the name starts with byte 0xC3, above "b" (0x62) when compared unsigned. A signed
  // comparison would put it first.
  Write(root / fs::path(u8"\u00e9") / ".vrexignore", "e1\n");
  // A directory without an ignore file adds no pattern but is still logged, since ReadDirectory
  // logs the path before it tries to open the file.
  Write(root / "a" / "c" / "no-ignore-file" / "f", "");
  // Never read: hidden directories, .git, whatever a symbolic link leads to.
  Write(root / ".hidden" / ".vrexignore", "hidden\n");
  Write(root / ".git" / ".vrexignore", "git\n");
  Write(root / "a" / ".cache" / "d" / ".vrexignore", "cache\n");
#ifndef _WIN32  // wine makes no symbolic links
  // The target is relative to the link's own directory, so this leads to root/a; following it
  // would list a1 and a2 a second time under "link".
  fs::create_directory_symlink("a", root / "link");
  fs::create_directory_symlink(tmp.path() / "outside", root / "out");
  Write(tmp.path() / "outside" / ".vrexignore", "outside\n");
#endif
  // A file in the way of a directory name is just a file.
  Write(root / "c", "plain file");

  // Must be alive before ReadPatterns is called, or the visited paths are lost.
  LogCapture log;
  auto result = ReadPatterns(root.string(), ".vrexignore", "# defaults\nd1\n");
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Summary(*result),
            (std::vector<std::string>{":d1", ":r1", "Z:Z1", "a:a1", "a:a2", "a/c:ac", "a/z:az",
                                      "b:b1", "\xc3\xa9:e1"}));
  std::vector<std::string> read = {"/.vrexignore",
                                   "/Z/.vrexignore",
                                   "/a/.vrexignore",
                                   "/a/c/.vrexignore",
                                   "/a/c/no-ignore-file/.vrexignore",
                                   "/a/z/.vrexignore",
                                   "/b/.vrexignore",
                                   "/\xc3\xa9/.vrexignore"};
  for (auto& path : read) std::replace(path.begin(), path.end(), '/', kSeparator);
  EXPECT_EQ(log.ReadPaths(root.string()), read);
}

// The same name gets a different answer depending on the directory it lies in, because each nested
// pattern speaks only about paths below its own file.
TEST(ReadPatterns, NestedPatternsKeepTheirDirectory) {
  TempDir tmp;
  const fs::path root = tmp.path() / "src";
  Write(root / "sub" / "a" / ".vrexignore", "x\n");
  Write(root / "sub" / "b" / ".vrexignore", "!keep.log\n");
  Write(root / ".vrexignore", "*.log\n");

  auto result = ReadPatterns(root.string(), ".vrexignore", "__pycache__/\n");
  ASSERT_TRUE(result.ok()) << result.error().message();
  const Matcher m = NewMatcher(std::move(*result));
  using P = std::vector<std::string>;
  EXPECT_TRUE(m.Match(P{"sub", "a", "x"}, false));
  // A pattern without "/" matches at every depth below its domain, not just directly in it.
  EXPECT_TRUE(m.Match(P{"sub", "a", "deep", "x"}, false));
  EXPECT_FALSE(m.Match(P{"sub", "b", "x"}, false));
  EXPECT_FALSE(m.Match(P{"x"}, false));
  // The "!keep.log" line belongs to sub/b, so here the root's "*.log" still decides.
  EXPECT_TRUE(m.Match(P{"sub", "a", "keep.log"}, false));
  EXPECT_FALSE(m.Match(P{"sub", "b", "keep.log"}, false));
  // The path names a file, yet the directory-only default pattern excludes it through its parent
  // element "__pycache__".
  EXPECT_TRUE(m.Match(P{"pkg", "__pycache__", "m.pyc"}, false));
}

// The hidden-name rule applies to listed subdirectories, not to the root: .proj is read while
// .inner inside it is skipped.
TEST(ReadPatterns, SourceDirectoryIsReadWhateverItsName) {
  TempDir tmp;
  const fs::path root = tmp.path() / ".proj";
  Write(root / ".vrexignore", "mine\n");
  Write(root / ".inner" / ".vrexignore", "inner\n");
  // A relative path that starts with ".." and names a hidden directory (none when the temporary
  // directory is on another drive than the working one).
  const fs::path cwd = fs::current_path();
  std::vector<std::string> dirs = {root.string()};
  std::string relative = fs::relative(root, cwd).string();
  if (!relative.empty()) {
    // When the temporary directory lies below the working one, the relative path has no ".." yet.
    // Going up and back down adds it: from /w/build, "tmp/.proj" becomes "../build/tmp/.proj", the
    // same directory.
    if (!relative.starts_with("..")) relative = "../" + cwd.filename().string() + "/" + relative;
    dirs.push_back(relative);
  }
  for (const std::string& dir : dirs) {
    auto result = ReadPatterns(dir, ".vrexignore", "");
    ASSERT_TRUE(result.ok()) << result.error().message();
    EXPECT_EQ(Summary(*result), std::vector<std::string>{":mine"}) << dir;
  }
}

TEST(ReadPatterns, RefusesWhatIsNotAPlainDirectory) {
  TempDir tmp;
  Write(tmp.path() / "file", "");
  std::vector<const char*> refused = {"file"};
#ifndef _WIN32  // wine makes no symbolic links
  fs::create_directory(tmp.path() / "dir");
  // The link leads to a real directory, but the root is looked up without following a link at its
  // end, so it is refused like a file.
  fs::create_directory_symlink(tmp.path() / "dir", tmp.path() / "link");
  refused.push_back("link");
#endif

  for (const char* name : refused) {
    auto result = ReadPatterns((tmp.path() / name).string(), ".vrexignore", "x\n");
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().message(), "invalid argument");
  }
#ifndef _WIN32  // wine has no device files
  auto device = ReadPatterns("/dev/null", ".vrexignore", "x\n");
  ASSERT_FALSE(device.ok());
  EXPECT_EQ(device.error().message(), "invalid argument");
#endif
  // The parent directory exists, so the failure comes from looking up the last element, not from
  // opening the parent.
  const std::string missing = (tmp.path() / "missing").string();
  auto result = ReadPatterns(missing, ".vrexignore", "x\n");
  ASSERT_FALSE(result.ok());
  // In the system's words: no such file (ENOENT and ERROR_FILE_NOT_FOUND are both 2).
  EXPECT_EQ(result.error().message(), "lstat " + missing + ": " + platform::SystemErrorText(2));
}

#ifndef _WIN32  // wine makes no symbolic links
TEST(ReadPatterns, IgnoreFileThatCannotBeOpenedIsAnError) {
  TempDir tmp;
  const fs::path root = tmp.path() / "src";
  Write(root / ".vrexignore", "fine\n");
  fs::create_directories(root / "sub");
  fs::create_symlink(".vrexignore", root / "sub" / ".vrexignore");  // a loop: can't be opened

  // The root file has already been read when sub fails; the error replaces the whole result, so
  // "fine" and the default pattern are not returned.
  auto result = ReadPatterns(root.string(), ".vrexignore", "x\n");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "open " + (root / "sub" / ".vrexignore").string() +
                                          ": too many levels of symbolic links");
}

#endif

TEST(ReadPatterns, IgnoreFileThatCannotBeReadAddsNothing) {
  TempDir tmp;
  const fs::path root = tmp.path() / "src";
  // ReadIgnoreFile returns on the directory type before its read loop, and the walk goes on to
  // sub. The leading dot keeps this directory from being entered as well.
  fs::create_directories(root / ".vrexignore");  // opens, but reading a directory fails
  Write(root / "sub" / ".vrexignore", "s\n");
#ifndef _WIN32  // wine makes no symbolic links
  fs::create_directories(root / "sub" / "x");
  fs::create_symlink("nowhere", root / "sub" / "x" / ".vrexignore");  // dangling: no file
#endif

  auto result = ReadPatterns(root.string(), ".vrexignore", "");
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Summary(*result), std::vector<std::string>{"sub:s"});
}

TEST(ReadPatterns, AnIgnoreFileIsReadUpToOneMebibyte) {
  TempDir tmp;
  const fs::path root = tmp.path() / "src";
  std::string text = "last\n";
  // Pads the front with 1048576 - 5 = 1048571 line feeds, for exactly 1 MiB. Blank lines give no
  // patterns, and "last" at the very end shows that the file was read through.
  text.insert(0, (1 << 20) - text.size(), '\n');
  Write(root / "sub" / ".vrexignore", text);
  auto result = ReadPatterns(root.string(), ".vrexignore", "");
  ASSERT_TRUE(result.ok()) << result.error().message();
  EXPECT_EQ(Summary(*result), std::vector<std::string>{"sub:last"});

  // One byte more, 1048577, is over the bound.
  Write(root / "sub" / ".vrexignore", text + "\n");
  result = ReadPatterns(root.string(), ".vrexignore", "");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(),
            "open " + (root / "sub" / ".vrexignore").string() + ": larger than 1 MiB");
}

#ifndef _WIN32  // POSIX modes
// The walk goes a, b, c and stops at its first error, so each step repairs one directory to let
// the next failure appear.
TEST(ReadPatterns, UnreadableDirectoryOrFileIsAnError) {
  TempDir tmp;
  const fs::path root = tmp.path() / "src";
  Write(root / "a" / "f", "");
  Write(root / "b" / ".vrexignore", "b\n");
  Write(root / "c" / "f", "");
  fs::permissions(root / "a", fs::perms::owner_exec);  // its files open, its list can't be read
  fs::permissions(root / "b" / ".vrexignore", fs::perms::none);
  fs::permissions(root / "c", fs::perms::none);  // can't even be opened
  std::error_code ec;
  // A privileged user can list the directory in spite of its mode; then none of the errors below
  // would occur and the test is skipped.
  fs::directory_iterator probe(root / "a", ec);
  if (!ec) GTEST_SKIP() << "permissions are not enforced for this user";

  auto result = ReadPatterns(root.string(), ".vrexignore", "x\n");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "open " + (root / "a").string() + ": permission denied");

  // With a readable again, the walk passes it and reaches the ignore file of b.
  fs::permissions(root / "a", fs::perms::owner_all);
  result = ReadPatterns(root.string(), ".vrexignore", "x\n");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(),
            "open " + (root / "b" / ".vrexignore").string() + ": permission denied");

  fs::permissions(root / "b" / ".vrexignore", fs::perms::owner_all);
  result = ReadPatterns(root.string(), ".vrexignore", "x\n");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "open " + (root / "c").string() + ": permission denied");
}

#endif

}  // namespace
}  // namespace vrex::gitignore
