#pragma once
// An upload's second walk, run ahead of the sending: a thread walks the tree and a few reader
// threads read the small files while the caller compresses and sends the ones before them, so
// many small files cost little more than their messages. Several reads are in flight at once:
// files that are not in the page cache wait for the disk together, not one after another.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/base/result.h"
#include "client/rpc/transfer/upload/send_file.h"
#include "client/rpc/transfer/upload/walk.h"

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
  // reads files of at most `chunkSize` bytes with `readers` threads, keeping at most `bytesAhead`
  // bytes of them in hand, and no more of their directories open than the limit of open files
  // leaves room for. A file that can't be read, or whose name the upload refuses
  // (PathAndFilenameAccepted), is handed over without content: the sender then reports it in
  // its turn.
  WalkAhead(std::string root, skipFunc skip, uint64_t chunkSize, size_t bytesAhead = 8u << 20,
            size_t readers = 4);
  ~WalkAhead();  // stops the walk
  WalkAhead(const WalkAhead&) = delete;
  WalkAhead& operator=(const WalkAhead&) = delete;

  // The next file in walk order, waiting for it.
  Item Next();

 private:
  // A walked file in hand; `to_read` until a reader has read it (or failed to).
  struct Slot {
    Result<File> item;
    size_t bytes;  // held against bytesAhead from the walk until the sender takes it
    bool to_read;
    bool starts_run;  // its directory is not the one of the slot before
  };
  static const platform::SourceDirectory* DirectoryOf(const Slot& slot);

  void Walk();
  void Read();
  // Hands over the walked files of `batch` (emptied); false once stopping.
  bool Push(std::vector<Slot>& batch);
  // Extends the run of slots at the front that the sender may take; wakes it for a batch.
  void Complete();
  // Room for files of `bytes` within 1/share of the limits (always in an empty queue).
  bool Room(size_t bytes, size_t share) const;
  // Enough ready (or the end) for a sender that found nothing.
  bool Batch() const;
  // A slot for a reader, or nothing for now.
  std::optional<uint64_t> Unread();
  // Enough waiting to be read to keep the readers busy, or nothing more to wait for.
  bool ReadersWanted() const;
  void WakeReaders();
  // Gives back what the sender's batch held: it has been sent.
  void ReleaseTaken();

  std::string root_;
  skipFunc skip_;
  uint64_t chunk_size_;
  size_t bytes_ahead_;
  size_t directories_ahead_;  // runs of files from one directory in hand at most

  std::mutex mutex_;
  std::condition_variable changed_;  // the sender and the walk wait here
  std::condition_variable unread_;   // idle readers wait here
  // Slots in walk order. A slot's place is its sequence number less that of the front; slots
  // stay where they are while read (a deque keeps its elements in place at both ends).
  std::deque<Slot> slots_;
  uint64_t front_seq_ = 0;
  uint64_t next_read_ = 0;   // sequence number from which readers look for work
  size_t unread_count_ = 0;  // slots no reader has taken yet
  size_t complete_ = 0;      // slots at the front the sender may take
  size_t complete_bytes_ = 0;
  size_t slot_bytes_ = 0;
  size_t directory_runs_ = 0;  // slots that start a run of files from one directory
  size_t idle_readers_ = 0;
  std::optional<size_t> walker_waits_;  // the walk waits for room for files of this size
  bool sender_waits_ = false;
  // The sender's batch: taken under one lock, so that it and the readers do not meet on the
  // mutex for every small file; still counted in hand (files, bytes, runs) until it comes back.
  std::deque<Slot> taken_;
  size_t taken_files_ = 0;
  size_t taken_bytes_ = 0;
  size_t taken_runs_ = 0;
  bool walked_ = false;
  bool stopping_ = false;
  std::vector<std::thread> readers_;
  std::thread walker_;
};

// Sends a file the walk handed over: from the content it read, or with sendSingleFile when it
// read none (a file larger than a chunk, or one it could not read: the error comes from there).
Status sendWalkedFile(WalkAhead::File& file, uint64_t chunkSize, ReadBuffer& readBuf,
                      UploadStreamRef stream, std::atomic<uint64_t>& accumSize);

}  // namespace vrex::rpc::transfer
