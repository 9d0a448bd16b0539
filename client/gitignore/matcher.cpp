/*
 * Searches the pattern list from the end and stops at the first include or exclude answer, so list
 * order is priority.
 */
#include "client/gitignore/matcher.h"

#include <utility>

namespace vrex::gitignore {

Matcher::Matcher(std::vector<Pattern> patterns) : patterns_(std::move(patterns)) {}

bool Matcher::Match(std::span<const std::string_view> path, bool is_dir) const {
  for (auto it = patterns_.rbegin(); it != patterns_.rend(); ++it) {
    switch (it->Match(path, is_dir)) {
      case MatchExclude:
        return true;
      case MatchInclude:
        return false;
      case MatchNone:
        break;
    }
  }
  return false;
}

bool Matcher::Match(const std::vector<std::string>& path, bool is_dir) const {
  // The views borrow the caller's strings, which is enough because they are used only during this
  // call.
  const std::vector<std::string_view> views(path.begin(), path.end());
  return Match(std::span<const std::string_view>(views), is_dir);
}

Matcher NewMatcher(std::vector<Pattern> patterns) {
  return Matcher(std::move(patterns));
}

}  // namespace vrex::gitignore
