#include "client/rpc/transfer/walk_ahead.h"

#include <utility>

#include "client/platform/source_files.h"

namespace vrex::rpc::transfer {
namespace {

// Fewer entries than this are always let through, however small.
constexpr size_t kMaxFilesAhead = 4096;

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

bool WalkAhead::Push(Result<File> item, size_t bytes) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    return stopping_ || ready_.empty() ||
           (ready_bytes_ + bytes <= bytes_ahead_ && ready_.size() < kMaxFilesAhead);
  });
  if (stopping_) return false;
  ready_.emplace_back(std::move(item), bytes);
  ready_bytes_ += bytes;
  changed_.notify_all();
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
  changed_.wait(lock, [&] { return done_ || !ready_.empty(); });
  if (ready_.empty()) return std::nullopt;
  auto [item, bytes] = std::move(ready_.front());
  ready_.pop_front();
  ready_bytes_ -= bytes;
  changed_.notify_all();
  return std::move(item);
}

}  // namespace vrex::rpc::transfer
