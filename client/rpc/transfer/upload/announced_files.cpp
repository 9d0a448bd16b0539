/*
 * Keeps a list of paths in one compact byte string and later finds those that a second run over
 * paths did not meet. Add stores a path as the length it shares with the one before, the length of
 * the rest, and the rest. Advance decodes one entry at a time into next_, which MissedBefore and
 * MissedAtEnd compare or return. Both the added paths and those asked about must come in
 * WalkOrderLess order.
 */
#include "client/rpc/transfer/upload/announced_files.h"

#include <algorithm>

#include "client/rpc/transfer/upload/walk.h"

namespace vrex::rpc::transfer {
namespace {

// The separator below every other byte: a name never holds it.
unsigned char OrderOf(char c) {
  // The cast makes bytes from 0x80 up sort above ASCII even where char is signed.
  return c == kPathSeparator ? 0 : static_cast<unsigned char>(c);
}

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02.
void PutVarint(std::string& out, size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

// `at` must stand at the start of a number written by PutVarint; it is left just past it.
size_t GetVarint(const std::string& in, size_t& at) {
  size_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(in[at++]);
    value |= static_cast<size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

}  // namespace

bool WalkOrderLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return OrderOf(a[i]) < OrderOf(b[i]);
  }
  return a.size() < b.size();
}

void AnnouncedFiles::Add(std::string_view relPath) {
  const size_t limit = std::min(last_.size(), relPath.size());
  size_t shared = 0;
  while (shared < limit && last_[shared] == relPath[shared]) ++shared;
  PutVarint(data_, shared);
  PutVarint(data_, relPath.size() - shared);
  // After "src/a.py", "src/b.py" is stored as 4, 4 and "b.py".
  data_.append(relPath.substr(shared));
  last_.assign(relPath);
}

bool AnnouncedFiles::Advance() {
  if (read_at_ >= data_.size()) {
    has_next_ = false;
    next_.clear();
    return false;
  }
  const size_t shared = GetVarint(data_, read_at_);
  const size_t rest = GetVarint(data_, read_at_);
  // next_ still holds the path before, so cutting it to the shared length leaves the common front.
  // Entries can therefore only be decoded in order.
  next_.resize(shared);
  next_.append(data_, read_at_, rest);
  read_at_ += rest;
  has_next_ = true;
  return true;
}

std::optional<std::string> AnnouncedFiles::MissedBefore(std::string_view relPath) {
  if (!started_) {
    started_ = true;
    Advance();
  }
  if (!has_next_) return std::nullopt;
  // next_ stays in place when reported, so asking again gives the same path.
  if (WalkOrderLess(next_, relPath)) return next_;
  // A path that was never added sorts before next_ and leaves it waiting.
  if (next_ == relPath) Advance();
  return std::nullopt;
}

// Decodes the first entry itself if MissedBefore was never called, as when the second run met
// nothing.
std::optional<std::string> AnnouncedFiles::MissedAtEnd() {
  if (!started_) {
    started_ = true;
    Advance();
  }
  if (has_next_) return next_;
  return std::nullopt;
}

}  // namespace vrex::rpc::transfer
