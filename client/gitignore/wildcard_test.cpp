/*
 * Runs tables of pattern element, name and expected answer through ElementMatcher. ExpectCases
 * builds a fresh matcher for each row, so rows share no state and their order is free. The tables
 * cover stars, single characters, sets and the backslash; the last test checks malformed elements
 * directly, because it also needs malformed().
 */
#include "client/gitignore/wildcard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrex::gitignore {
namespace {

struct Case {
  std::string element;
  std::string name;
  bool match;
};

// EXPECT_EQ rather than ASSERT_EQ lets the rows after a mismatch still run, and the message names
// the failing pair.
void ExpectCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(ElementMatcher(c.element).Match(c.name), c.match)
        << "element \"" << c.element << "\" name \"" << c.name << "\"";
  }
}

// With "a*bc" on "abcbc", an empty star matches only "abc" and leaves "bc" over; the answer is
// true only if the star takes the first "bc".
TEST(ElementMatcher, LiteralsAndStars) {
  ExpectCases({
      {"build", "build", true},
      {"build", "Build", false},  // case is significant
      {"build", "builds", false},
      {"*", "anything.txt", true},
      {"**", "x", true},
      {"*.log", "x.log", true},
      {"*.log", ".log", true},  // "*" may take nothing
      {"*.log", "x.log.gz", false},
      {"*.log", "X.LOG", false},
      {"tmp*", "tmp", true},
      {"tmp*", "atmp", false},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "acb", false},
      {"a*bc", "abcbc", true},  // the star has to give back what it took
      {"*a*", "bab", true},
      {"a**b", "axyb", true},
      {"*$py.class", "m$py.class", true},
      {".coverage.*", ".coverage.x", true},
      {".coverage.*", ".coverage", false},
  });
}

TEST(ElementMatcher, QuestionMarkTakesOneCharacter) {
  ExpectCases({
      {"?", "a", true},
      {"?", "ab", false},
      {"?", "\xc3\xa9", true},  // one code point of two bytes
      {"??", "\xc3\xa9", false},
      {"?", "\xff", true},  // a stray byte counts as one character
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*?", "x", true},
      {"*?", "", false},
  });
}

// A set must consume one character, so "*.py[cod]" refuses "m.py". In the "*[^\xc3\xa9]" row, a
// star that took just the byte C3 would leave A9 to satisfy the negated set and wrongly give true.
TEST(ElementMatcher, BracketSets) {
  ExpectCases({
      {"*.py[cod]", "m.pyc", true},
      {"*.py[cod]", "m.pyx", false},
      {"*.py[cod]", "m.py", false},
      {"[a-z]x", "mx", true},
      {"[a-z]x", "Mx", false},
      {"[a-cx-z]", "y", true},
      {"[a-cx-z]", "d", false},
      {"[0-9][0-9]", "42", true},
      {"[^a-z]", "M", true},
      {"[^a-z]", "m", false},
      {"[^.]*", ".hidden", false},
      {"[^.]*", "visible", true},
      {"[!a]", "!", true},  // "!" has no special meaning
      {"[!a]", "b", false},
      {"[-a]", "-", true},  // "-" first or last is a member
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[z-a]", "m", false},  // a reversed range holds nothing
      {"[z-a]", "z", false},
      {"[[]", "[", true},
      {"[\\]", "\\", true},
      {"[\xc3\xa9-\xc3\xab]", "\xc3\xaa", true},  // ranges of code points
      {"[\xc3\xa9-\xc3\xab]", "e", false},
      {"*[^\xc3\xa9]", "\xc3\xa9", false},  // "*" never stops inside a character
      {"[^a]", "\xc3\xa9", true},
  });
}

// C++ escaping halves the backslashes: "\\*" is a backslash and then a star, so the name must
// begin with a backslash.
TEST(ElementMatcher, BackslashStandsForItself) {
  ExpectCases({
      {"\\*", "\\abc", true},
      {"\\*", "*", false},
      {"a\\b", "a\\b", true},
      {"a\\b", "ab", false},
      {"\\[a]", "\\a", true},
      {"foo\\ ", "foo\\ ", true},
      {"foo\\ ", "foo ", false},
  });
}

TEST(ElementMatcher, MalformedMatchesNothing) {
  const std::vector<std::string> malformed = {"[abc", "a[", "*[", "[^", "[]", "[^]", "[a-", "x[]y"};
  for (const auto& element : malformed) {
    const ElementMatcher m(element);
    EXPECT_TRUE(m.malformed()) << element;
    // The element itself is among the names, which shows that a malformed element isn't compared
    // as literal text either.
    for (const std::string name : {"a", "[abc", "x", "", "]", element.c_str()}) {
      EXPECT_FALSE(m.Match(name)) << element << " vs " << name;
    }
  }
  EXPECT_FALSE(ElementMatcher("[a]").malformed());
  EXPECT_FALSE(ElementMatcher("]").malformed());  // a lone "]" is an ordinary character
  EXPECT_TRUE(ElementMatcher("]").Match("]"));
}

}  // namespace
}  // namespace vrex::gitignore
