#include "protocol/level_text.h"

#include <vector>

namespace vrex::protocol {

std::string LevelsText(const SetUint8& levels) {
  const std::vector<uint8_t> all = levels.GetAllAsSortedSlice();
  if (all.empty()) return "no level";
  std::string ranges;
  for (size_t i = 0; i < all.size();) {
    size_t end = i;  // last of the run starting at i
    while (end + 1 < all.size() && all[end + 1] == all[end] + 1) ++end;
    if (!ranges.empty()) ranges += ", ";
    ranges += std::to_string(all[i]);
    if (end > i) ranges += "-" + std::to_string(all[end]);
    i = end + 1;
  }
  return (all.size() == 1 ? "level " : "levels ") + ranges;
}

}  // namespace vrex::protocol
