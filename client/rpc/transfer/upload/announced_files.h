#pragma once
// The files an upload announced in its totals, so that the sending can tell one it did not send:
// a file removed after the totals went out is missing from the second walk, and an upload that
// sends fewer files than it announced is a failure, not a success.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vrex::rpc::transfer {

// Whether `a` comes before `b` in the order of the walk (filepathWalk): path elements compared
// one by one as bytes, so a directory's files come before a sibling that shares its name's start
// ("d/x" before "d.txt").
bool WalkOrderLess(std::string_view a, std::string_view b);

class AnnouncedFiles {
 public:
  // The next relative path (system separators) of the integrity pass, in walk order.
  void Add(std::string_view relPath);

  // The sending reached `relPath` (walk order again): the first announced file before it that
  // was not sent. The announced file equal to it counts as sent; a file that was not announced
  // (the tree grew) misses nothing.
  std::optional<std::string> MissedBefore(std::string_view relPath);
  // After the last file sent: the first announced file that was not.
  std::optional<std::string> MissedAtEnd();

 private:
  // Decodes the next announced path into `next_`; false at the end.
  bool Advance();

  // Each path as the length it shares with the one before and the rest of it, both as varints,
  // then the rest: a tree's neighbours share most of their paths.
  std::string data_;
  std::string last_;  // the last path added
  size_t read_at_ = 0;
  bool started_ = false;
  bool has_next_ = false;
  std::string next_;  // the first announced path not yet sent
};

}  // namespace vrex::rpc::transfer
