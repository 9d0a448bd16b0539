/*
 * Gives each option kind its printable type name and decides whether a user level may send a given
 * repeat count.
 */
#include "protocol/flags.h"

namespace vrex::protocol {

std::string_view FlagKindName(FlagKind kind) {
  switch (kind) {
    case FlagKind::kBool:
      return "FlagBool";
    case FlagKind::kInt32:
      return "FlagInt32";
    case FlagKind::kUint32:
      return "FlagUint32";
    case FlagKind::kString:
      return "FlagString";
    case FlagKind::kCount:
      return "FlagCount";
    case FlagKind::kStringMultiple:
      return "FlagStringMultiple";
    case FlagKind::kStringChoice:
      return "FlagStringChoice";
    case FlagKind::kInt32Range:
      return "FlagInt32Range";
    case FlagKind::kUint32Range:
      return "FlagUint32Range";
  }
  // Reached only by a value outside the enumerators, for example one cast from an integer.
  return "unknown";
}

bool FlagCount::CountAllowed(int64_t count, uint8_t level) const {
  // The lookup is exact: with entries for 1 and 3, a count of 2 finds nothing and is refused even
  // to level 0.
  auto it = countRequiredLevels_.find(count);
  return it != countRequiredLevels_.end() && it->second.Contains(level);
}

}  // namespace vrex::protocol
