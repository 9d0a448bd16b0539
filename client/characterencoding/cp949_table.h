#pragma once
// Lookups in the code page 949 index in both directions. The reverse table is derived from the
// generated index at compile time, so the two can never disagree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "client/characterencoding/cp949_index.h"

namespace vrex::characterencoding::detail {

inline constexpr int kTrailsPerLead = 190;
inline constexpr std::uint8_t kFirstLead = 0x81;
inline constexpr std::uint8_t kFirstTrail = 0x41;
inline constexpr std::uint8_t kLastByte = 0xFE;

// The code point at `pointer`, 0 when there is none.
constexpr char32_t CodePointAt(std::size_t pointer) {
  return pointer < kCP949Index.size() ? kCP949Index[pointer] : 0;
}

// Code points are looked up in pages of 256: a page number per high byte (0 = no code point on
// that page), then pointer + 1 per low byte (0 = none).
inline constexpr std::size_t kPageSize = 256;

constexpr std::size_t CountPages() {
  std::array<bool, 256> used{};
  std::size_t count = 0;
  for (std::uint16_t cp : kCP949Index) {
    if (cp != 0 && !used[cp >> 8]) {
      used[cp >> 8] = true;
      ++count;
    }
  }
  return count;
}

inline constexpr std::size_t kPageCount = CountPages();
static_assert(kPageCount < 256, "page numbers must fit a byte");

struct ReverseIndex {
  std::array<std::uint8_t, 256> page_of_high_byte{};
  std::array<std::uint16_t, (kPageCount + 1) * kPageSize> slots{};  // page 0 stays empty
};

constexpr ReverseIndex BuildReverseIndex() {
  ReverseIndex r{};
  std::size_t next_page = 1;
  for (std::size_t pointer = 0; pointer < kCP949Index.size(); ++pointer) {
    const std::uint16_t cp = kCP949Index[pointer];
    if (cp == 0) continue;
    std::uint8_t& page = r.page_of_high_byte[cp >> 8];
    if (page == 0) page = static_cast<std::uint8_t>(next_page++);
    std::uint16_t& slot = r.slots[page * kPageSize + (cp & 0xFF)];
    if (slot == 0) slot = static_cast<std::uint16_t>(pointer + 1);  // the first pointer wins
  }
  return r;
}

inline constexpr ReverseIndex kReverseIndex = BuildReverseIndex();

// The first pointer whose code point is `cp`.
constexpr std::optional<std::uint16_t> PointerOf(char32_t cp) {
  if (cp > 0xFFFF) return std::nullopt;
  const std::uint8_t page = kReverseIndex.page_of_high_byte[cp >> 8];
  const std::uint16_t slot = kReverseIndex.slots[page * kPageSize + (cp & 0xFF)];
  if (slot == 0) return std::nullopt;
  return static_cast<std::uint16_t>(slot - 1);
}

}  // namespace vrex::characterencoding::detail
