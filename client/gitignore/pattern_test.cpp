/*
 * Checks how ignore text becomes patterns by comparing the printed form of a parsed pattern with
 * an exact string, so one comparison covers its domain, elements and flags. Single lines go
 * through ParsePattern, whole texts through parsePatterns, which adds the splitting into lines and
 * the skipping of comments and blank lines. The last test sends the built-in text down the same
 * path and pins its pattern count and a few of its passages. Nothing here asks whether a pattern
 * matches a path.
 */
#include "client/gitignore/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gitignore/default_ignore_content.h"

namespace vrex::gitignore {
namespace {

// The source directory's own element. It is dropped from the domain, so patterns parsed with it
// print "domain:[]".
const std::vector<std::string> kRoot = {"src"};

std::string Sprint(const Pattern& p) {
  return SprintPatterns(std::vector<Pattern>{p});
}

TEST(ParsePattern, Fields) {
  struct Case {
    std::string line, printed;
  };
  // Elements are printed with one blank between them, so an empty element shows as an extra blank:
  // "/site" gives "" and "site", printed as "[ site]", and "a//b" gives three elements, printed
  // with two blanks in a row.
  const std::vector<Case> cases = {
      {"__pycache__/",
       "{domain:[] pattern:[__pycache__] inclusion:false dirOnly:true isGlob:false}"},
      {"!keep.log", "{domain:[] pattern:[keep.log] inclusion:true dirOnly:false isGlob:false}"},
      {"/site", "{domain:[] pattern:[ site] inclusion:false dirOnly:false isGlob:true}"},
      {"docs/_build/",
       "{domain:[] pattern:[docs _build] inclusion:false dirOnly:true isGlob:true}"},
      {"a//b", "{domain:[] pattern:[a  b] inclusion:false dirOnly:false isGlob:true}"},
      {"a/**/b", "{domain:[] pattern:[a ** b] inclusion:false dirOnly:false isGlob:true}"},
      // Trailing blanks go, unless the line ends with a backslash and a blank.
      {"foo   ", "{domain:[] pattern:[foo] inclusion:false dirOnly:false isGlob:false}"},
      {"foo\\ ", "{domain:[] pattern:[foo\\ ] inclusion:false dirOnly:false isGlob:false}"},
      {"foo\\  ", "{domain:[] pattern:[foo\\] inclusion:false dirOnly:false isGlob:false}"},
      {"dir/  ", "{domain:[] pattern:[dir] inclusion:false dirOnly:true isGlob:false}"},
      {"foo\t", "{domain:[] pattern:[foo\t] inclusion:false dirOnly:false isGlob:false}"},
      {"  foo", "{domain:[] pattern:[  foo] inclusion:false dirOnly:false isGlob:false}"},
      // No escapes: "\!" and "\#" are plain text, "!" only counts once.
      {"\\!x", "{domain:[] pattern:[\\!x] inclusion:false dirOnly:false isGlob:false}"},
      {"!!x", "{domain:[] pattern:[!x] inclusion:true dirOnly:false isGlob:false}"},
      {"!/", "{domain:[] pattern:[] inclusion:true dirOnly:true isGlob:false}"},
      {"a/b//", "{domain:[] pattern:[a b ] inclusion:false dirOnly:true isGlob:true}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sprint(ParsePattern(c.line, kRoot)), c.printed) << c.line;
}

TEST(ParsePattern, DomainIsTheDirectoryBelowTheSourceDirectory) {
  // The first element goes whatever it looks like, even "../proj", because the paths to match are
  // relative to the source directory and never contain it.
  const std::vector<std::string> dir = {"../proj", "sub", "deeper"};
  const Pattern p = ParsePattern("x", dir);
  EXPECT_EQ(p.domain(), (std::vector<std::string>{"sub", "deeper"}));
  EXPECT_EQ(p.pattern(), (std::vector<std::string>{"x"}));
}

TEST(ParsePatterns, LineHandling) {
  const std::string text =
      "a\r\n"
      "# comment\r\n"
      " \t\v\f\r\n"
      "\xe3\x80\x80\xc2\xa0\n"  // ideographic space and no-break space only
      "\xc2\xa0x\n"             // white space before a name is part of it
      "b\rc\n"                  // a CR inside a line stays
      "!#not-a-comment\n"
      "\\#also-not\n"
      " # neither\n"
      "\n"
      "last\r";  // no line feed after it: the CR stays too
  std::vector<std::string> parsed;
  for (const auto& p : parsePatterns(text, kRoot)) {
    // None of these lines contains "/", so front() is the whole pattern. The parser moves a
    // leading "!" into inclusion(); putting it back shows that "!#not-a-comment" was tested for
    // "#" before the "!" came off.
    parsed.push_back((p.inclusion() ? "!" : "") + p.pattern().front());
  }
  // Seven of the eleven lines remain. " # neither" is one of them because "#" starts a comment
  // only as the very first character.
  EXPECT_EQ(parsed, (std::vector<std::string>{"a", "\xc2\xa0x", "b\rc", "!#not-a-comment",
                                              "\\#also-not", " # neither", "last\r"}));
  EXPECT_TRUE(parsePatterns("", kRoot).empty());
  EXPECT_TRUE(parsePatterns("\n\n#x\n", kRoot).empty());
}

TEST(SprintPatterns, JoinsPatternsWithOneBlank) {
  const std::vector<std::string> dir = {"src", "sub", "x y"};
  const std::vector<Pattern> patterns = {ParsePattern("!a/b/", dir), ParsePattern("c", kRoot)};
  // The blank inside "x y" is printed as it stands, so "[sub x y]" holds two elements: the text is
  // for reading and can't be split back.
  EXPECT_EQ(SprintPatterns(patterns),
            "{domain:[sub x y] pattern:[a b] inclusion:true dirOnly:true isGlob:true} "
            "{domain:[] pattern:[c] inclusion:false dirOnly:false isGlob:false}");
  EXPECT_EQ(SprintPatterns({}), "");
}

TEST(DefaultIgnoreContent, ParsesIntoTheBuiltInPatterns) {
  // These checks look at the raw text because comments leave no trace in the parsed patterns.
  EXPECT_TRUE(DefaultIgnoreContent.starts_with("# VREX specific settings\nvrex\n.vrex.old\n"));
  EXPECT_TRUE(DefaultIgnoreContent.ends_with("\n# Pyre type checker\n.pyre/\n"));
  EXPECT_EQ(DefaultIgnoreContent.find("\n\n\n"), std::string_view::npos);
  EXPECT_NE(DefaultIgnoreContent.find("#.vrex-post-run.sh\n\n# Byte-compiled / optimized / DLL "
                                      "files\n__pycache__/\n"),
            std::string_view::npos);
  EXPECT_NE(DefaultIgnoreContent.find("\n# PyInstaller\n#  Usually these files are written by a "
                                      "python script from a template\n#  before PyInstaller"),
            std::string_view::npos);
  EXPECT_NE(DefaultIgnoreContent.find("install all needed dependencies.\n#Pipfile.lock\n\n"),
            std::string_view::npos);

  const auto patterns = parsePatterns(DefaultIgnoreContent, kRoot);
  // Stops the test on a wrong count, since index 12 below is valid only if enough patterns were
  // parsed. With 12 program entries in front, it is the first Python entry.
  ASSERT_EQ(patterns.size(), 82u);  // 12 program entries and 70 Python entries
  EXPECT_EQ(Sprint(patterns[12]),
            "{domain:[] pattern:[__pycache__] inclusion:false dirOnly:true isGlob:false}");
  EXPECT_EQ(Sprint(patterns.back()),
            "{domain:[] pattern:[.pyre] inclusion:false dirOnly:true isGlob:false}");
}

}  // namespace
}  // namespace vrex::gitignore
