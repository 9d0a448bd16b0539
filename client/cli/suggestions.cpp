#include "client/cli/suggestions.h"

#include <algorithm>
#include <utility>

namespace vrex::cli {

size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the distance table: two back for the swaps.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        current[j] = std::min(current[j], before[j - 2] + 1);
      }
    }
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return previous[b.size()];
}

std::vector<std::string> Suggestions(std::string_view typed, const std::vector<std::string>& names,
                                     size_t limit) {
  constexpr size_t kMaxDistance = 2;
  std::vector<std::pair<size_t, const std::string*>> close;  // rank, name
  if (typed.empty()) return {};
  for (const std::string& name : names) {
    if (name == typed) continue;
    if (name.starts_with(typed)) {
      close.emplace_back(0, &name);
      continue;
    }
    // Replacing every character of a short word is no likeness.
    const size_t distance = EditDistance(typed, name);
    if (distance <= kMaxDistance && distance < typed.size()) close.emplace_back(distance, &name);
  }
  std::stable_sort(close.begin(), close.end(),
                   [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  for (size_t k = 0; k < close.size() && k < limit; ++k) out.push_back(*close[k].second);
  return out;
}

}  // namespace vrex::cli
