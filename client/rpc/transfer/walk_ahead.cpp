#include "client/rpc/transfer/walk_ahead.h"

#include <utility>

#include "client/platform/source_files.h"

namespace vrex::rpc::transfer {
namespace {

// Fewer entries than this are always let through, however small.
constexpr size_t kMaxFilesAhead = 4096;

// A sender that ran out of files waits for this many (or these bytes, or the end of the walk),
// so that it and the walk do not wake each other for every small file either.
constexpr size_t kBatchFiles = 256;
constexpr size_t kBatchBytes = 1u << 20;

constexpr int kStoppedCode = -2002;

std::optional<std::string> ReadWhole(const std::string& path, uint64_t size) {
  Result<platform::InputFile> file = platform::InputFile::Open(path);
  if (!file) return std::nullopt;
  std::string content(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < content.size()) {
    Result<size_t> n = file->Read(content.data() + got, content.size() - got);
    if (!n || *n == 0) return std::nullopt;
    got += *n;
  }
  return content;
}

}  // namespace

WalkAhead::WalkAhead(std::string root,
                     std::function<bool(const std::string& relPath, const FileInfo&)> skip,
                     uint64_t chunkSize, size_t bytesAhead)
    : root_(std::move(root)),
      skip_(std::move(skip)),
      chunk_size_(chunkSize),
      bytes_ahead_(bytesAhead),
      thread_([this] { Walk(); }) {}

WalkAhead::~WalkAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool WalkAhead::Room(size_t bytes, size_t share) const {
  return ready_.empty() ||
         (ready_bytes_ + bytes <= bytes_ahead_ / share && ready_.size() < kMaxFilesAhead / share);
}

bool WalkAhead::Batch() const {
  if (done_) return true;
  // A walk that waits for room has handed over all it can.
  return !ready_.empty() &&
         (walker_waits_ || ready_.size() >= kBatchFiles || ready_bytes_ >= kBatchBytes);
}

bool WalkAhead::Push(Result<File> item, size_t bytes) {
  std::unique_lock lock(mutex_);
  if (!stopping_ && !Room(bytes, 1)) {
    // Full: back once half has been sent, so that the walk and the sending take turns in
    // batches instead of waking each other for every small file.
    walker_waits_ = bytes;
    if (reader_waits_) changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || Room(bytes, 2); });
    walker_waits_.reset();
  }
  if (stopping_) return false;
  ready_.emplace_back(std::move(item), bytes);
  ready_bytes_ += bytes;
  if (reader_waits_ && Batch()) changed_.notify_all();
  return true;
}

void WalkAhead::Walk() {
  Status walked = filepathWalk(
      root_, false,
      [&](const std::string& path, const std::string& relPath, const FileInfo& info) -> Status {
        if (skip_ && skip_(relPath, info)) return Ok();
        File file{path, relPath, info, std::nullopt};
        size_t bytes = 0;
        if (info.size > 0 && info.size <= chunk_size_) {
          file.content = ReadWhole(path, info.size);
          if (file.content) bytes = file.content->size();
        }
        if (!Push(std::move(file), bytes)) return Error("stopped", kStoppedCode);
        return Ok();
      });
  if (!walked && walked.error().code() != kStoppedCode) (void)Push(walked.error(), 0);
  std::lock_guard lock(mutex_);
  done_ = true;
  changed_.notify_all();
}

WalkAhead::Item WalkAhead::Next() {
  std::unique_lock lock(mutex_);
  if (ready_.empty()) {
    reader_waits_ = true;
    changed_.wait(lock, [&] { return Batch(); });
    reader_waits_ = false;
  }
  if (ready_.empty()) return std::nullopt;
  auto [item, bytes] = std::move(ready_.front());
  ready_.pop_front();
  ready_bytes_ -= bytes;
  if (walker_waits_ && Room(*walker_waits_, 2)) changed_.notify_all();
  return std::move(item);
}

}  // namespace vrex::rpc::transfer
