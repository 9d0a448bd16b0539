#pragma once
// One line of an ignore file, parsed, and the answer it gives for a path.
//
// A path is a list of elements relative to the source directory, outermost first. A pattern
// holds the directory of the file it came from (its domain) and only speaks about paths below it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/gitignore/wildcard.h"

namespace vrex::gitignore {

enum MatchResult : int {
  MatchNone = 0,     // the pattern says nothing about the path
  MatchExclude = 1,  // the path is ignored
  MatchInclude = 2,  // the path is included again ("!" line)
};

// A compiled pattern element, with the roles it plays in a pattern that contains "/".
struct PatternElement {
  explicit PatternElement(std::string_view text);
  bool empty;            // from a leading "/" or from "//"
  bool double_star;      // exactly "**"
  bool has_double_star;  // "**" inside a longer element: such a pattern never matches
  ElementMatcher matcher;
};

class Pattern {
 public:
  Pattern(std::vector<std::string> domain, std::vector<std::string> pattern, bool inclusion,
          bool dir_only, bool is_glob);

  // `path` is relative to the source directory; `is_dir` tells whether it names a directory.
  MatchResult Match(std::span<const std::string_view> path, bool is_dir) const;
  MatchResult Match(const std::vector<std::string>& path, bool is_dir) const;

  const std::vector<std::string>& domain() const { return domain_; }
  const std::vector<std::string>& pattern() const { return pattern_; }
  bool inclusion() const { return inclusion_; }
  bool dirOnly() const { return dir_only_; }
  bool isGlob() const { return is_glob_; }

 private:
  std::vector<std::string> domain_;
  std::vector<std::string> pattern_;
  bool inclusion_;
  bool dir_only_;
  bool is_glob_;
  std::vector<PatternElement> elements_;
};

// Parses one line that is neither a comment nor blank. `dir` is the directory of the file the
// line came from, its first element the source directory itself.
Pattern ParsePattern(std::string_view line, std::span<const std::string> dir);

// Parses a whole ignore text: CR LF becomes LF, lines starting with "#" and lines made only of
// white space are skipped, every other line goes through ParsePattern in order.
std::vector<Pattern> parsePatterns(std::string_view text, std::span<const std::string> dir);

// One-line text of the patterns for the debug log, e.g.
// {domain:[] pattern:[__pycache__] inclusion:false dirOnly:true isGlob:false}
std::string SprintPatterns(std::span<const Pattern> patterns);

// The two ways a pattern matches the path below its domain (`rest`). A pattern without "/"
// matches a name at any depth; one with "/" is anchored at the domain, "**" standing for any run
// of directories (the first element after it that matches is taken, without trying later ones).
bool simpleNameMatch(const PatternElement& element, bool dir_only,
                     std::span<const std::string_view> rest, bool is_dir);
bool globMatch(std::span<const PatternElement> elements, bool dir_only,
               std::span<const std::string_view> rest, bool is_dir);

}  // namespace vrex::gitignore
