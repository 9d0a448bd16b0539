#pragma once
// The names of the files a download has received, to refuse one that comes twice. A download
// may bring hundreds of thousands of small files, so a name costs no allocation of its own: the
// names lie end to end in one text, and an open-addressing table holds their hashes and places.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrex::rpc::transfer {

class NameSet {
 public:
  // Adds `name`: true if it was new, false if it was there already.
  bool Insert(std::string_view name);
  size_t size() const { return count_; }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint64_t offset = 0;  // of the name in names_
    uint32_t length = 0;
    bool used = false;
  };

  void Grow();
  // The slot that holds `name` (hash `hash`), or the free slot where it belongs.
  Slot& Find(uint64_t hash, std::string_view name);

  std::string names_;
  std::vector<Slot> slots_;  // a power of two in size, at most half used
  size_t count_ = 0;
};

}  // namespace vrex::rpc::transfer
