#pragma once
// The answer for a whole pattern list: is this path ignored?
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/gitignore/pattern.h"

namespace vrex::gitignore {

// The last pattern that speaks about a path decides; a path no pattern speaks about is kept.
// So later lines beat earlier ones, a nested ignore file beats its ancestors and the user's files
// beat the built-in list.
class Matcher {
 public:
  explicit Matcher(std::vector<Pattern> patterns);

  // True when the path (elements relative to the source directory) is ignored.
  bool Match(std::span<const std::string_view> path, bool is_dir) const;
  bool Match(const std::vector<std::string>& path, bool is_dir) const;

  const std::vector<Pattern>& patterns() const { return patterns_; }

 private:
  std::vector<Pattern> patterns_;
};

Matcher NewMatcher(std::vector<Pattern> patterns);

}  // namespace vrex::gitignore
