/*
 * Runs the parser and the matcher together over tables of ignore files, paths and expected
 * answers. Build parses the files of a row in list order into one Matcher, so a later file in the
 * row has higher priority. ExpectCases splits the path, asks the Matcher and names the row on
 * failure, going on to the next row so that one run shows all mismatches.
 */
#include "client/gitignore/matcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gitignore/default_ignore_content.h"

namespace vrex::gitignore {
namespace {

// One ignore file: the directory holding it (below the source directory) and its text.
struct IgnoreFile {
  // Leaves out the "root" element that Build puts in front; empty means the source directory
  // itself.
  std::vector<std::string> dir;
  std::string text;
};

Matcher Build(const std::vector<IgnoreFile>& files) {
  std::vector<Pattern> all;
  for (const auto& f : files) {
    // ParsePattern drops the first directory element, so a placeholder has to stand there. {"sub"}
    // is passed as {"root", "sub"} and gives the domain {"sub"}; without "root" the domain would
    // be empty and the pattern would apply everywhere.
    std::vector<std::string> dir = {"root"};
    dir.insert(dir.end(), f.dir.begin(), f.dir.end());
    for (auto& p : parsePatterns(f.text, dir)) all.push_back(std::move(p));
  }
  return NewMatcher(std::move(all));
}

// For "a/b" the first round takes "a" and moves start to 2, the second finds no slash and returns
// with "b" added. An empty path gives one empty element.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    // Without a further slash the length is npos minus start, which is still past the end, and
    // substr cuts it to the rest of the string.
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

struct Case {
  std::string what;
  std::vector<IgnoreFile> files;
  std::string path;
  bool is_dir;
  bool ignored;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(Build(c.files).Match(Split(c.path), c.is_dir), c.ignored)
        << c.what << ": " << c.path << (c.is_dir ? " (dir)" : "");
  }
}

const std::string kDefault(DefaultIgnoreContent);

// "src/__pycache__" is kept as a file and ignored as a directory, because the line ends in a
// slash. "data" from the file in "sub" applies at any depth below "sub" and nowhere else. "a**b/c"
// matches nothing, not even its own text, since a part that mixes "**" with other characters fails
// the whole pattern. Leading blanks belong to the name, so "  foo" does not speak about "foo".
TEST(Matcher, DocumentedExamples) {
  const std::vector<IgnoreFile> logs = {{{}, "*.log\n!keep.log\n"}};
  const std::vector<IgnoreFile> sub_data = {{{"sub"}, "data\n"}};
  const std::vector<IgnoreFile> siblings = {{{"sub", "a"}, "x\n"}, {{"sub", "b"}, "y\n"}};
  ExpectCases({
      {"default list", {{{}, kDefault}}, "src/__pycache__/a.pyc", false, true},
      {"default list", {{{}, kDefault}}, "__pycache__", false, false},
      {"default list", {{{}, kDefault}}, "src/__pycache__", false, false},
      {"default list", {{{}, kDefault}}, "src/__pycache__", true, true},
      {"re-inclusion", logs, "a/x.log", false, true},
      {"re-inclusion", logs, "a/keep.log", false, false},
      {"nested domain", sub_data, "sub/data/f", false, true},
      {"nested domain", sub_data, "sub/x/data", false, true},
      {"nested domain", sub_data, "other/data/f", false, false},
      {"nested domain", sub_data, "data", false, false},
      {"anchored", {{{}, "/site\n"}}, "site/index.html", false, true},
      {"anchored", {{{}, "/site\n"}}, "docs/site/index.html", false, false},
      {"double star", {{{}, "a/**/b\n"}}, "a/b", false, true},
      {"double star", {{{}, "a/**/b\n"}}, "a/x/y/b", false, true},
      {"double star", {{{}, "a/**/b\n"}}, "a/c", false, false},
      {"leading double star", {{{}, "**/cache\n"}}, "cache/f", false, true},
      {"leading double star", {{{}, "**/cache\n"}}, "x/cache/f", false, true},
      {"star pair inside", {{{}, "a**b/c\n"}}, "ab/c", false, false},
      {"star pair inside", {{{}, "a**b/c\n"}}, "axb/c", false, false},
      {"star pair inside", {{{}, "a**b/c\n"}}, "a**b/c", false, false},
      {"backslash blank", {{{}, "foo\\ \n"}}, "foo", false, false},
      {"backslash blank", {{{}, "foo\\ \n"}}, "foo ", false, false},
      {"leading blanks", {{{}, "  foo\n"}}, "foo", false, false},
      {"sibling domains", siblings, "sub/b/x", false, false},
      {"sibling domains", siblings, "sub/a/x", false, true},
      {"sibling domains", siblings, "sub/a/y", false, false},
      {"sibling domains", siblings, "sub/b/deep/y", false, true},
      {"one element", {{{"sub"}, "main.py\n"}}, "main.py", false, false},
      {"one element", {{{}, "main.py\n"}}, "main.py", false, true},
  });
}

// For the silent case the search starts at "!x", whose domain "sub" does not contain "a.tmp", so
// it gives no answer and "*.tmp" decides. In the row before the silent one the user's "!*.log"
// stands after the default "*.log" and is therefore asked first.
TEST(Matcher, LastPatternThatSpeaksDecides) {
  ExpectCases({
      {"later line wins", {{{}, "*.log\n!keep.log\nkeep.log\n"}}, "keep.log", false, true},
      {"nested beats ancestor",
       {{{}, "*.txt\n"}, {{"sub"}, "!a.txt\n"}},
       "sub/a.txt",
       false,
       false},
      {"nested beats ancestor", {{{}, "*.txt\n"}, {{"sub"}, "!a.txt\n"}}, "a.txt", false, true},
      {"user beats default", {{{}, kDefault}, {{}, "!*.log\n"}}, "x.log", false, false},
      {"silent patterns are skipped", {{{}, "*.tmp\n"}, {{"sub"}, "!x\n"}}, "a.tmp", false, true},
      {"nothing speaks", {{{}, "*.tmp\n"}}, "a.txt", false, false},
      {"no patterns", {}, "a", false, false},
      // A re-included name inside an ignored directory is kept: every path is decided alone.
      {"inside ignored dir", {{{}, "build/\n!keep\n"}}, "build/keep", false, false},
  });
}

// A match on a directory name covers what lies below it: "*.o" ignores "a.o/readme" through its
// first element. For "b/" and the file "a/b/b" the middle "b" matches and is not the last element,
// so it must be a directory and the path is ignored. Patterns with an inner slash match from the
// domain down, so "docs/_build" does not reach "x/docs/_build". A domain never covers its own
// directory, only paths below it.
TEST(Matcher, DirectoryOnlyAndNameAtAnyDepth) {
  ExpectCases({
      {"dir only", {{{}, "build/\n"}}, "build", true, true},
      {"dir only", {{{}, "build/\n"}}, "build", false, false},
      {"dir only", {{{}, "build/\n"}}, "src/build/x.o", false, true},
      // The first matching element decides, even when a later one would qualify.
      {"first element decides", {{{}, "b/\n"}}, "a/b/b", false, true},
      {"first element decides", {{{}, "b*/\n"}}, "a/bb", false, false},
      {"anywhere", {{{}, "*.o\n"}}, "a/b/c.o", false, true},
      {"anywhere", {{{}, "*.o\n"}}, "a.o/readme", false, true},
      {"glob dir only", {{{}, "docs/_build/\n"}}, "docs/_build", false, false},
      {"glob dir only", {{{}, "docs/_build/\n"}}, "docs/_build", true, true},
      {"glob dir only", {{{}, "docs/_build/\n"}}, "docs/_build/x.html", false, true},
      {"glob", {{{}, "docs/_build\n"}}, "docs/_build/a/b", false, true},
      {"glob", {{{}, "docs/_build\n"}}, "x/docs/_build", false, false},
      {"glob with wildcards", {{{}, "d?cs/*.md\n"}}, "docs/a.md", false, true},
      {"glob with wildcards", {{{}, "d?cs/*.md\n"}}, "docs/sub/a.md", false, false},
      {"case", {{{}, "Build\n"}}, "build", false, false},
      {"domain compared exactly", {{{"sub"}, "*\n"}}, "Sub/f", false, false},
      {"path must be below the domain", {{{"sub"}, "*\n"}}, "sub", true, false},
      {"path below the domain", {{{"sub"}, "*\n"}}, "sub/f", false, true},
  });
}

TEST(Matcher, DoubleStar) {
  ExpectCases({
      {"trailing covers the dir itself", {{{}, "abc/**\n"}}, "abc", false, true},
      {"trailing covers the dir itself", {{{}, "abc/**\n"}}, "abc/x/y", false, true},
      {"trailing", {{{}, "abc/**\n"}}, "x/abc/y", false, false},
      {"alone with slash", {{{}, "/**\n"}}, "x", false, false},
      // The first element after "**" that matches is taken; a later one is not tried.
      {"no backtracking", {{{}, "a/**/b*/c\n"}}, "a/x/b1/c", false, true},
      {"no backtracking", {{{}, "a/**/b*/c\n"}}, "a/b1/x/b2/c", false, false},
      {"no backtracking", {{{}, "**/x/y\n"}}, "x/z/x/y", false, false},
      {"empty element ends the traverse", {{{}, "a/**//b\n"}}, "a/b", false, true},
      {"empty element ends the traverse", {{{}, "a/**//b\n"}}, "a/x/b", false, false},
      {"dir only after traverse", {{{}, "**/out/\n"}}, "x/out", false, false},
      {"dir only after traverse", {{{}, "**/out/\n"}}, "x/out", true, true},
      {"dir only after traverse", {{{}, "**/out/\n"}}, "x/out/f", false, true},
      {"nested domain", {{{"sub"}, "**/tmp\n"}}, "sub/a/tmp", false, true},
      {"nested domain", {{{"sub"}, "**/tmp\n"}}, "a/tmp", false, false},
      {"no slash: a plain wildcard", {{{}, "**\n"}}, "any/thing", false, true},
  });
}

// A malformed pattern gives no answer, so the search goes on to earlier lines: "![abc" leaves "a"
// to the "*" before it.
TEST(Matcher, MalformedPatternsNeverMatch) {
  ExpectCases({
      {"unclosed bracket", {{{}, "[abc\n"}}, "[abc", false, false},
      {"unclosed bracket", {{{}, "*\n![abc\n"}}, "a", false, true},
      {"unclosed bracket in glob", {{{}, "a/[b\n"}}, "a/[b", false, false},
  });
}

TEST(Matcher, BothPathForms) {
  const Matcher m = Build({{{}, "*.log\n"}});
  const std::vector<std::string_view> views = {"a", "x.log"};
  // The span is written out to select that overload; the next line passes a vector of strings and
  // goes through the converting one.
  EXPECT_TRUE(m.Match(std::span<const std::string_view>(views), false));
  EXPECT_TRUE(m.Match(std::vector<std::string>{"a", "x.log"}, false));
  EXPECT_EQ(m.patterns().size(), 1u);
}

}  // namespace
}  // namespace vrex::gitignore
