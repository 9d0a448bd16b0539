/*
 * A string set using linear probing: Insert makes room first, then has Find return either the
 * equal name's slot or the free one to fill.
 */
#include "client/rpc/transfer/download/name_set.h"

#include <functional>

namespace vrex::rpc::transfer {

NameSet::Slot& NameSet::Find(uint64_t hash, std::string_view name) {
  const size_t mask = slots_.size() - 1;
  // Ends because Insert keeps at least half the slots free.
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    Slot& slot = slots_[at];
    if (!slot.used) return slot;
    if (slot.hash == hash && slot.length == name.size() &&
        std::string_view(names_).substr(slot.offset, slot.length) == name) {
      return slot;
    }
  }
}

void NameSet::Grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
  const size_t mask = slots_.size() - 1;
  // Names already differ, so stored hashes suffice to place them again.
  for (const Slot& slot : old) {
    if (!slot.used) continue;
    size_t at = slot.hash & mask;
    while (slots_[at].used) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

bool NameSet::Insert(std::string_view name) {
  // Growing comes before Find, whose reference it would invalidate. With 1024 slots, the 513th
  // name doubles the table.
  if ((count_ + 1) * 2 > slots_.size()) Grow();
  const uint64_t hash = std::hash<std::string_view>{}(name);
  Slot& slot = Find(hash, name);
  if (slot.used) return false;
  slot = Slot{.hash = hash,
              .offset = names_.size(),
              .length = static_cast<uint32_t>(name.size()),
              .used = true};
  names_.append(name);
  ++count_;
  return true;
}

}  // namespace vrex::rpc::transfer
