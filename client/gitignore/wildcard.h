#pragma once
// Matching one path element (a file or directory name) against one pattern element.
//
// Rules: "*" matches any run of characters, "?" exactly one character, and "[...]" one character
// of a set of characters and ranges ("[a-z0-9_]"), or one character outside it when the set
// begins with "^" ("[^.]"). Every other character, backslash included, matches itself, with
// letter case significant. Characters are UTF-8 code points.
//
// Inside a set, "-" between two characters makes a range (a reversed range such as "z-a" holds
// nothing); a "-" first or last in the set stands for itself, and so does every other character
// up to the first "]". An element with an unclosed "[" or an empty set ("[]", "[^]") is
// malformed and matches nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrex::gitignore {

class ElementMatcher {
 public:
  explicit ElementMatcher(std::string_view element);

  bool Match(std::string_view name) const;
  bool malformed() const { return kind_ == Kind::kMalformed; }

 private:
  // Elements without "?" or "[" and with at most one "*" at either end are the common case
  // ("build", "*.log", "tmp*"); they are answered by plain comparisons.
  enum class Kind { kLiteral, kAnything, kPrefix, kSuffix, kMalformed, kGeneral };

  struct Range {
    char32_t first, last;
  };
  struct Token {
    enum class Type : std::uint8_t { kChar, kAnyChar, kStar, kSet } type;
    bool negated = false;
    char32_t ch = 0;              // kChar
    std::uint32_t set_begin = 0;  // kSet: ranges_[set_begin, set_end)
    std::uint32_t set_end = 0;
  };

  bool Compile(std::string_view element);
  bool MatchGeneral(std::string_view name) const;
  bool TokenMatches(const Token& token, char32_t c) const;

  Kind kind_ = Kind::kGeneral;
  std::string literal_;  // kLiteral, kPrefix, kSuffix: the fixed text
  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
};

}  // namespace vrex::gitignore
