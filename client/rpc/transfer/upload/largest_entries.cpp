/*
 * Finds which entries at the top of a tree weigh the most and puts them into one log line.
 * LogLargestEntries walks the tree and feeds each file that is not skipped to a TopLevelTally,
 * whose Largest ranks the sums for LargestEntriesLine to format. The same OverLimit value must go
 * to the ranking and to the line, or the heading would not fit the order.
 */
#include "client/rpc/transfer/upload/largest_entries.h"

#include <algorithm>

#include "client/logger/logger.h"
#include "client/util/size_text.h"

namespace vrex::rpc::transfer {
namespace {

std::string FilesText(uint64_t files) {
  return std::to_string(files) + (files == 1 ? " file" : " files");
}

}  // namespace

void TopLevelTally::Add(std::string_view relPath, uint64_t size) {
  const size_t separator = relPath.find(kPathSeparator);
  // Without a separator `find` gives npos and substr keeps the whole path, so "train.py" is its
  // own entry, while "data/deep/b.bin" counts for "data".
  const std::string_view name = relPath.substr(0, separator);
  // The map's transparent comparison looks up the view directly; a string is made only for a new
  // name.
  auto it = entries_.find(name);
  if (it == entries_.end()) it = entries_.emplace(std::string(name), TopLevelEntry{}).first;
  TopLevelEntry& entry = it->second;
  entry.name = it->first;
  entry.is_dir = separator != std::string_view::npos;
  entry.size += size;
  entry.files += 1;
}

std::vector<TopLevelEntry> TopLevelTally::Largest(OverLimit by, size_t limit) const {
  std::vector<TopLevelEntry> all;
  for (const auto& [name, entry] : entries_) all.push_back(entry);  // in name order
  auto amount = [by](const TopLevelEntry& e) { return by == OverLimit::kSize ? e.size : e.files; };
  // The sort has to be stable: equal amounts then keep the name order that the map gave them.
  std::stable_sort(all.begin(), all.end(),
                   [&amount](const auto& a, const auto& b) { return amount(a) > amount(b); });
  if (all.size() > limit) all.resize(limit);
  return all;
}

std::string LargestEntriesLine(const std::vector<TopLevelEntry>& entries, OverLimit by) {
  if (entries.empty()) return "";
  std::string line = by == OverLimit::kSize ? "largest top-level entries: "
                                            : "top-level entries with the most files: ";
  for (size_t i = 0; i < entries.size(); ++i) {
    const TopLevelEntry& e = entries[i];
    if (i > 0) line += ", ";
    line += e.name + (e.is_dir ? std::string(1, kPathSeparator) : "") + " ";
    if (by == OverLimit::kSize) {
      line += util::SizeText(e.size);
      if (e.is_dir) line += " (" + FilesText(e.files) + ")";
    } else {
      line += FilesText(e.files) + " (" + util::SizeText(e.size) + ")";
    }
  }
  return line;
}

void LogLargestEntries(const std::string& root, const skipFunc& skip, OverLimit by) {
  TopLevelTally tally;
  Status walked = filepathWalk(
      root, /*includeDirectory=*/false,
      [&](const std::string&, const std::string& relPath, const FileInfo& info) -> Status {
        // An empty `skip` must be tested first, as calling it would throw.
        if (!skip || !skip(relPath, info)) tally.Add(relPath, info.size);
        return Ok();
      });
  if (!walked) return;
  const std::string line = LargestEntriesLine(tally.Largest(by), by);
  if (!line.empty()) logger::Info(line);
}

}  // namespace vrex::rpc::transfer
