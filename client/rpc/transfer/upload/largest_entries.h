#pragma once
// When an upload goes over a limit: which entries at the top of the tree hold the most, so the
// user knows what to leave out.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "client/rpc/transfer/upload/walk.h"

namespace vrex::rpc::transfer {

// What went over: the total size of the files, or their number.
enum class OverLimit { kSize, kCount };

// A file or folder directly below the root, with the files at or below it.
struct TopLevelEntry {
  std::string name;
  bool is_dir = false;
  uint64_t size = 0;   // bytes
  uint64_t files = 0;  // regular files
};

// Adds up walked files by the top-level entry they are in.
class TopLevelTally {
 public:
  // A file at `relPath` (system separators) of `size` bytes.
  void Add(std::string_view relPath, uint64_t size);
  // At most `limit` entries, those holding the most (bytes, or files) first, ties by name.
  std::vector<TopLevelEntry> Largest(OverLimit by, size_t limit = 5) const;

 private:
  std::map<std::string, TopLevelEntry, std::less<>> entries_;
};

// "largest top-level entries: data/ 3.0 MiB (120 files), big.bin 1.0 MiB", or by number "top-level
// entries with the most files: data/ 120 files (3.0 MiB), a.py 1 file (10 B)"; folders end with
// the separator. Empty when there are no entries.
std::string LargestEntriesLine(const std::vector<TopLevelEntry>& entries, OverLimit by);

// Walks `root` like the upload does (files `skip` names are left out; null: none) and logs that
// line at info level. Nothing when the walk fails or finds no file: the limit's own line follows
// anyway.
void LogLargestEntries(const std::string& root, const skipFunc& skip, OverLimit by);

}  // namespace vrex::rpc::transfer
