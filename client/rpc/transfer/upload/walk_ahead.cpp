#include "client/rpc/transfer/upload/walk_ahead.h"

#include <algorithm>
#include <utility>

#include "client/platform/source_files.h"
#include "client/rpc/transfer/upload/file_name_check.h"

namespace vrex::rpc::transfer {
namespace {

// Fewer entries than this are always let through, however small.
constexpr size_t kMaxFilesAhead = 4096;
// Each file in hand keeps its directory open: at most this many runs of files from one directory
// are in hand, and fewer when the limit of open files is lower (DirectoriesAhead).
constexpr size_t kMaxDirectoriesAhead = 256;
// What the upload keeps open beside those directories and the readers' and the sender's files:
// both walks' paths down the tree, the Ctrl-C watcher, and room for the connection, the logger
// and whatever the hooks leave.
constexpr size_t kOpenAside = 32;

// A sender that ran out of files waits for this many (or these bytes, or the end of the walk),
// so that it and the walk do not wake each other for every small file either.
constexpr size_t kBatchFiles = 256;
constexpr size_t kBatchBytes = 1u << 20;

// An idle reader is woken once this many files wait to be read (sooner when the walk or the
// sender waits, or at the end), for the same reason.
constexpr size_t kReaderBatch = 16;

// The sender takes at most this many files at once: few enough that the walk, which counts them
// as in hand until the sender comes back, rarely waits for room.
constexpr size_t kTakeFiles = 128;
// The walk hands over files of one directory this many at a time, and a reader takes this many
// to read at once: each lock of the mutex serves several files.
constexpr size_t kPushFiles = 16;
constexpr size_t kReadFiles = 8;

// The whole file, when it is still the one the walk listed and stays as it was while read.
std::optional<std::string> ReadWhole(const std::string& path, const FileInfo& info) {
  Result<platform::InputFile> file = OpenWalkedFile(path, info);
  if (!file) return std::nullopt;
  std::string content(static_cast<size_t>(info.size), '\0');
  size_t got = 0;
  while (got < content.size()) {
    Result<size_t> n = file->Read(content.data() + got, content.size() - got);
    if (!n || *n == 0) return std::nullopt;
    got += *n;
  }
  if (!file->CheckUnchanged(info.size)) return std::nullopt;
  return content;
}

// Runs of files from one directory that may be in hand, within the open files left now.
size_t DirectoriesAhead(size_t readers) {
  const std::optional<uint64_t> left = platform::OpenFilesLeft();
  if (!left) return kMaxDirectoriesAhead;
  const uint64_t aside = readers + 1 + kOpenAside;
  // Two at the least, so that the walk can go on while the sender takes the first.
  if (*left < aside + 2) return 2;
  return static_cast<size_t>(std::min<uint64_t>(*left - aside, kMaxDirectoriesAhead));
}

}  // namespace

WalkAhead::WalkAhead(std::string root, skipFunc skip, uint64_t chunkSize, size_t bytesAhead,
                     size_t readers)
    : root_(std::move(root)),
      skip_(std::move(skip)),
      chunk_size_(chunkSize),
      bytes_ahead_(bytesAhead),
      directories_ahead_(DirectoriesAhead(std::max<size_t>(readers, 1))),
      walker_([this] { Walk(); }) {
  for (size_t i = 0; i < std::max<size_t>(readers, 1); ++i)
    readers_.emplace_back([this] { Read(); });
}

WalkAhead::~WalkAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  unread_.notify_all();
  walker_.join();
  for (std::thread& reader : readers_) reader.join();
}

bool WalkAhead::Room(size_t bytes, size_t share) const {
  return (slots_.empty() && taken_files_ == 0) ||
         (slot_bytes_ + bytes <= bytes_ahead_ / share &&
          slots_.size() + taken_files_ < kMaxFilesAhead / share &&
          directory_runs_ < directories_ahead_ / share);
}

const platform::SourceDirectory* WalkAhead::DirectoryOf(const Slot& slot) {
  return slot.item ? slot.item->info.dir.get() : nullptr;
}

bool WalkAhead::Batch() const {
  if (walked_ && complete_ == slots_.size()) return true;
  // A walk that waits for room has handed over all it can.
  return complete_ > 0 &&
         (walker_waits_ || complete_ >= kBatchFiles || complete_bytes_ >= kBatchBytes);
}

bool WalkAhead::ReadersWanted() const {
  return unread_count_ >= kReaderBatch ||
         (unread_count_ > 0 && (walker_waits_ || sender_waits_ || walked_));
}

void WalkAhead::WakeReaders() {
  if (idle_readers_ > 0 && ReadersWanted()) unread_.notify_all();
}

void WalkAhead::Complete() {
  while (complete_ < slots_.size() && !slots_[complete_].to_read) {
    complete_bytes_ += slots_[complete_].bytes;
    ++complete_;
  }
  if (sender_waits_ && Batch()) changed_.notify_all();
}

std::optional<uint64_t> WalkAhead::Unread() {
  // Readers take slots in walk order, so every slot to read from here on is untaken.
  const uint64_t end = front_seq_ + slots_.size();
  uint64_t seq = std::max(next_read_, front_seq_);
  while (seq < end && !slots_[seq - front_seq_].to_read) ++seq;
  next_read_ = seq;
  if (seq == end) return std::nullopt;
  ++next_read_;
  --unread_count_;
  return seq;
}

bool WalkAhead::Push(std::vector<Slot>& batch) {
  size_t bytes = 0;
  for (const Slot& slot : batch) bytes += slot.bytes;
  std::unique_lock lock(mutex_);
  if (!stopping_ && !Room(bytes, 1)) {
    // Full: back once half has been sent, so that the walk and the sending take turns in
    // batches instead of waking each other for every small file.
    walker_waits_ = bytes;
    if (sender_waits_ && Batch()) changed_.notify_all();
    WakeReaders();
    changed_.wait(lock, [&] { return stopping_ || Room(bytes, 2); });
    walker_waits_.reset();
  }
  if (stopping_) return false;
  bool anyRead = false;
  for (Slot& slot : batch) {
    slots_.push_back(std::move(slot));
    Slot& pushed = slots_.back();
    pushed.starts_run =
        slots_.size() == 1 || DirectoryOf(slots_[slots_.size() - 2]) != DirectoryOf(pushed);
    if (pushed.starts_run) ++directory_runs_;
    slot_bytes_ += pushed.bytes;
    if (pushed.to_read) {
      ++unread_count_;
      anyRead = true;
    }
  }
  batch.clear();
  Complete();
  if (anyRead && idle_readers_ > 0 && ReadersWanted()) unread_.notify_one();
  return true;
}

void WalkAhead::Walk() {
  // Files of the directory being listed, handed over together; the walk keeps that directory
  // open anyway.
  std::vector<Slot> batch;
  bool stopped = false;
  auto stop = [&] {
    stopped = true;
    return WalkStep::Stop();
  };
  Status walked = filepathWalk(
      root_, false,
      [&](const std::string& path, const std::string& relPath, const FileInfo& info) -> WalkStep {
        if (skip_ && skip_(relPath, info)) return Ok();
        if (!batch.empty() && DirectoryOf(batch.back()) != info.dir.get() && !Push(batch)) {
          return stop();
        }
        // Nothing is read before its name passed the check: on Windows a name such as "aux.txt"
        // opens a device.
        const bool toRead =
            info.size > 0 && info.size <= chunk_size_ && PathAndFilenameAccepted(relPath);
        batch.push_back(Slot{File{path, relPath, info, std::nullopt},
                             toRead ? static_cast<size_t>(info.size) : 0, toRead, false});
        if (batch.size() >= kPushFiles && !Push(batch)) return stop();
        return Ok();
      });
  if (stopped) batch.clear();
  if (!walked) batch.push_back(Slot{walked.error(), 0, false, false});
  if (!batch.empty()) (void)Push(batch);
  std::lock_guard lock(mutex_);
  walked_ = true;
  changed_.notify_all();
  unread_.notify_all();
}

void WalkAhead::Read() {
  std::unique_lock lock(mutex_);
  std::vector<Slot*> taken;
  std::vector<std::optional<std::string>> contents;
  while (!stopping_) {
    taken.clear();
    while (taken.size() < kReadFiles) {
      std::optional<uint64_t> seq = Unread();
      if (!seq) break;
      taken.push_back(&slots_[*seq - front_seq_]);
    }
    if (taken.empty()) {
      if (walked_) return;
      ++idle_readers_;
      unread_.wait(lock, [&] { return stopping_ || walked_ || ReadersWanted(); });
      --idle_readers_;
      continue;
    }
    // The slots stay in place until they have been read: the sender takes only read slots,
    // and the walk only adds at the back.
    if (idle_readers_ > 0 && ReadersWanted()) unread_.notify_one();
    contents.clear();
    lock.unlock();
    for (Slot* slot : taken) contents.push_back(ReadWhole(slot->item->path, slot->item->info));
    lock.lock();
    for (size_t i = 0; i < taken.size(); ++i) {
      taken[i]->item->content = std::move(contents[i]);
      taken[i]->to_read = false;
    }
    Complete();
  }
}

void WalkAhead::ReleaseTaken() {
  slot_bytes_ -= taken_bytes_;
  directory_runs_ -= taken_runs_;
  taken_files_ = taken_bytes_ = taken_runs_ = 0;
  if (walker_waits_ && Room(*walker_waits_, 2)) changed_.notify_all();
}

WalkAhead::Item WalkAhead::Next() {
  if (taken_.empty()) {
    std::unique_lock lock(mutex_);
    ReleaseTaken();
    if (complete_ == 0) {
      sender_waits_ = true;
      WakeReaders();
      changed_.wait(lock, [&] { return Batch(); });
      sender_waits_ = false;
    }
    if (complete_ == 0) return std::nullopt;
    const size_t take = std::min(complete_, kTakeFiles);
    for (size_t i = 0; i < take; ++i) {
      Slot& slot = slots_.front();
      if (slot.starts_run) ++taken_runs_;
      taken_bytes_ += slot.bytes;
      complete_bytes_ -= slot.bytes;
      taken_.push_back(std::move(slot));
      slots_.pop_front();
    }
    // A run that goes on past the batch stays counted once, by the slot that now starts it.
    if (!slots_.empty() && !slots_.front().starts_run) {
      slots_.front().starts_run = true;
      --taken_runs_;
    }
    taken_files_ = take;
    front_seq_ += take;
    complete_ -= take;
  }
  Item item = std::move(taken_.front().item);
  taken_.pop_front();
  return item;
}

Status sendWalkedFile(WalkAhead::File& file, uint64_t chunkSize, ReadBuffer& readBuf,
                      UploadStreamRef stream, std::atomic<uint64_t>& accumSize) {
  if (file.content) {
    return sendReadFile(file.relPath, file.info, *file.content, readBuf, stream, accumSize);
  }
  return sendSingleFile(file.path, file.relPath, file.info, chunkSize, readBuf, stream, accumSize);
}

}  // namespace vrex::rpc::transfer
