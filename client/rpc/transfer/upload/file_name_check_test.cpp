/*
 * Checks which paths are accepted and the full text of each refusal, info lines and fatal line
 * together. Most cases pass the separator explicitly, so the rules for "/" and for the backslash
 * are both exercised on whatever system runs the tests. Only the test of isValidPathAndFilename
 * depends on the system's own separator, and its paths contain none.
 */
#include "client/rpc/transfer/upload/file_name_check.h"

#include <gtest/gtest.h>

namespace vrex::rpc::transfer {
namespace {

// The texts are written out again here, so a change of wording in the code under test fails until
// it is made in both places.
constexpr const char* kIgnoreHint =
    "you can use a .vrexignore file to ignore files and directories";
constexpr const char* kValidCharacters =
    "valid filename characters are\nA B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n0 1 2 3 4 5 6 7 8 9 . _ -\n"
    "+   [ ] { } ( ) '";
constexpr const char* kReservedOnWindows =
    "device names (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9) and names ending in \".\" or \" \" "
    "are not allowed";

TEST(FileNameCheckTest, AcceptedPaths) {
  // ".env" and "src/.hidden" pass because the leading dot is barred for directories only, not for
  // the last element.
  for (const char* path : {"main.py", ".env", "src/.hidden", "a b/(1)[2]{3}'_+-.txt"}) {
    EXPECT_EQ(CheckPathAndFilename(path, '/').fatal, "") << path;
  }
  // Windows: a backslash separates; names that only look like devices are files.
  for (const char* path : {"x\\y", "src\\.env", "console.py", "com10\\lpt.txt", "a.b\\c"}) {
    // "console" merely starts like CON, "com10" has one digit too many and "lpt" has none.
    EXPECT_EQ(CheckPathAndFilename(path, '\\').fatal, "") << path;
  }
}

TEST(FileNameCheckTest, RefusedPathsSayWhy) {
  const struct {
    const char* path;
    std::vector<std::string> info;
    std::string fatal;
  } cases[] = {
      {"a//b", {"a//b: invalid filename character"}, "empty name is not allowed"},
      {"a/", {"a/: invalid filename character"}, "empty name is not allowed"},
      {".git/config",
       {".git/config: invalid filename character",
        "directory whose name begins with \".\" is not allowed"},
       kIgnoreHint},
      {"src/.cache/x",
       {"src/.cache/x: invalid filename character",
        "directory whose name begins with \".\" is not allowed"},
       kIgnoreHint},
      {"a#b.py",
       {"a#b.py: invalid filename character",
        "valid filename characters are\nA B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
        "a b c d e f g h i j k l m n o p q r s t u v w x y z\n0 1 2 3 4 5 6 7 8 9 . _ -\n"
        "+   [ ] { } ( ) '"},
       kIgnoreHint},
  };
  for (const auto& c : cases) {
    PathRefusal r = CheckPathAndFilename(c.path, '/');
    // The info lines must be compared too: a dotted directory and a bad character share the same
    // fatal line, and only the info tells them apart.
    EXPECT_EQ(r.info, c.info) << c.path;
    EXPECT_EQ(r.fatal, c.fatal) << c.path;
  }
}

TEST(FileNameCheckTest, ABackslashIsACharacterWhereSlashSeparates) {
  // It would travel as "/": "a\\b.txt" beside "a/b.txt", "..\\x" out of place, ".git\\config"
  // round the rule on directories.
  for (const char* path : {"a\\b.txt", "..\\..\\x", ".git\\config", "src/x\\"}) {
    PathRefusal r = CheckPathAndFilename(path, '/');
    EXPECT_EQ(r.info, (std::vector<std::string>{std::string(path) + ": invalid filename character",
                                                kValidCharacters}))
        << path;
    EXPECT_EQ(r.fatal, kIgnoreHint) << path;
  }
}

TEST(FileNameCheckTest, WindowsRefusesItsDeviceNamesAndTrimmedNames) {
  // Device names count in either case, with an extension and as a directory or a file; the last
  // three end in a dot or a space. All their characters are allowed ones, so only the rule on
  // reserved names can refuse them.
  for (const char* path : {"CON", "src\\aux.txt", "Lpt1\\x.py", "data\\nul", "com0.log", "notes.",
                           "dir \\x", "a\\b "}) {
    PathRefusal r = CheckPathAndFilename(path, '\\');
    EXPECT_EQ(r.info, (std::vector<std::string>{std::string(path) + ": invalid filename character",
                                                kReservedOnWindows}))
        << path;
    EXPECT_EQ(r.fatal, kIgnoreHint) << path;
  }
  // Elsewhere they are names like any other.
  EXPECT_EQ(CheckPathAndFilename("src/aux.txt", '/').fatal, "");
}

TEST(FileNameCheckTest, TheCheckGivesTheRefusalsFatalLineAsItsError) {
  EXPECT_TRUE(isValidPathAndFilename("main.py").ok());
  // An empty path is one empty element, which makes it the shortest way to a refusal that is the
  // same on each system.
  Status refused = isValidPathAndFilename("");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), ErrorKind::kFailed);
  EXPECT_EQ(refused.error().message(), "empty name is not allowed");
}

TEST(FileNameCheckTest, PatternIsAsciiOnly) {
  // Letters and digits are sampled at the ends of their ranges; the punctuation is the complete
  // set.
  EXPECT_TRUE(MatchesFileNamePattern("Az09\\.[]{}()'_/ +-"));
  // The second text begins with bytes above 0x7F, which also covers the lookup for negative char
  // values.
  for (const char* text : {"", "\xed\x95\x9c.py", "a\tb", "a:b", "a*b", "a~b", "a\"b", "a,b"}) {
    EXPECT_FALSE(MatchesFileNamePattern(text)) << text;
  }
}

}  // namespace
}  // namespace vrex::rpc::transfer
