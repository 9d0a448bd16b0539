#pragma once
// The two small set types of the catalog: user-level sets and choice lists. Sets are filled once
// by their constructor function and never change afterwards.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vrex::protocol {

// A set of user levels (0 is the most privileged).
class SetUint8 {
 public:
  SetUint8() = default;  // the empty set

  bool Contains(uint8_t value) const { return (words_[value / 64] >> (value % 64)) & 1U; }
  // All members in ascending numeric order; empty for the empty set.
  std::vector<uint8_t> GetAllAsSortedSlice() const;
  // A value was given twice to NewSetUint8.
  bool HasRepeatedValue() const { return repeated_; }

 private:
  friend SetUint8 NewSetUint8(const std::vector<uint8_t>& values);
  // One bit per level: every catalog command and option holds a set, so no allocation.
  std::array<uint64_t, 4> words_{};
  bool repeated_ = false;
};

// A set of texts; the empty text is an ordinary member.
class SetString {
 public:
  SetString() = default;  // the empty set

  bool Contains(std::string_view value) const { return elements_.contains(std::string(value)); }
  // All members in byte-wise lexicographic order.
  std::vector<std::string> GetAllAsSortedSlice() const;
  // A text was given twice to NewSetString.
  bool HasRepeatedValue() const { return repeated_; }

 private:
  friend SetString NewSetString(const std::vector<std::string>& values);
  std::unordered_set<std::string> elements_;
  bool repeated_ = false;
};

// A repeated value is a defect of the built-in data: the set holds it once and remembers the
// repeat, which the catalog's check at start-up reports as "duplicated value in SetUint8" /
// "duplicated value in SetString" (CatalogBuilder, catalog_builder.h).
SetUint8 NewSetUint8(const std::vector<uint8_t>& values);
SetString NewSetString(const std::vector<std::string>& values);

}  // namespace vrex::protocol
