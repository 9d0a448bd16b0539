#pragma once
// An upload's second walk, run ahead of the sending: a thread walks the tree and reads the small
// files while the caller compresses and sends the ones before them, so many small files cost
// little more than their messages.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "client/base/result.h"
#include "client/rpc/transfer/walk.h"

namespace vrex::rpc::transfer {

class WalkAhead {
 public:
  // One regular file in walk order. `content` holds the whole file when its size is at most
  // the chunk size and it could be read; a larger file is left to sendSingleFile.
  struct File {
    std::string path;
    std::string relPath;
    FileInfo info;
    std::optional<std::string> content;
  };
  // A file, or the walk's error (the walk then ended), or nothing: the end.
  using Item = std::optional<Result<File>>;

  // Walks `root` (files only) skipping those `skip` names (called on the walking thread), and
  // reads files of at most `chunkSize` bytes, keeping at most `bytesAhead` bytes of them in
  // hand. A file that can't be read is handed over without content: sendSingleFile then reports
  // it in its turn.
  WalkAhead(std::string root, std::function<bool(const std::string& relPath, const FileInfo&)> skip,
            uint64_t chunkSize, size_t bytesAhead = 8u << 20);
  ~WalkAhead();  // stops the walk
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // The next file in walk order, waiting for it.
  Item Next();

 private:
  void Walk();
  bool Push(Result<File> item, size_t bytes);
  // Room for a file of `bytes` within 1/share of the limits (always in an empty queue).
  bool Room(size_t bytes, size_t share) const;
  // Enough waiting (or the end) for a sender that found nothing.
  bool Batch() const;

  std::string root_;
  std::function<bool(const std::string&, const FileInfo&)> skip_;
  uint64_t chunk_size_;
  size_t bytes_ahead_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<Result<File>, size_t>> ready_;
  size_t ready_bytes_ = 0;
  std::optional<size_t> walker_waits_;  // the walk waits for room for a file of this size
  bool reader_waits_ = false;
  bool done_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vrex::rpc::transfer
