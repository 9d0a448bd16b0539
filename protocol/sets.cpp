#include "protocol/sets.h"

#include <algorithm>
#include <bit>

namespace vrex::protocol {

std::vector<uint8_t> SetUint8::GetAllAsSortedSlice() const {
  std::vector<uint8_t> out;
  size_t count = 0;
  for (uint64_t word : words_) count += static_cast<size_t>(std::popcount(word));
  out.reserve(count);
  for (size_t w = 0; w < words_.size(); ++w) {
    // `bits & (bits - 1)` clears the lowest set bit, so the loop runs once per member in ascending
    // order. Level 130 is bit 2 of word 2: 2 * 64 + 2.
    for (uint64_t bits = words_[w]; bits != 0; bits &= bits - 1) {
      out.push_back(static_cast<uint8_t>(w * 64 + static_cast<size_t>(std::countr_zero(bits))));
    }
  }
  return out;
}

std::vector<std::string> SetString::GetAllAsSortedSlice() const {
  // An unordered_set has no dependable order, so the copy is sorted.
  std::vector<std::string> out(elements_.begin(), elements_.end());
  std::sort(out.begin(), out.end());  // std::string compares byte-wise (char_traits<char>)
  return out;
}

SetUint8 NewSetUint8(const std::vector<uint8_t>& values) {
  SetUint8 set;
  for (uint8_t v : values) {
    if (set.Contains(v)) set.repeated_ = true;
    set.words_[v / 64] |= uint64_t{1} << (v % 64);
  }
  return set;
}

SetString NewSetString(const std::vector<std::string>& values) {
  SetString set;
  for (const std::string& v : values) {
    if (!set.elements_.insert(v).second) set.repeated_ = true;
  }
  return set;
}

}  // namespace vrex::protocol
