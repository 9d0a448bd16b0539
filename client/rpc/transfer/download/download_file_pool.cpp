#include "client/rpc/transfer/download/download_file_pool.h"

#include "client/rpc/transfer/download/download_name.h"

namespace vrex::rpc::transfer {
namespace {

// Files go to the threads in batches, so that a thread is woken once per batch, not per file.
// Each file of a batch holds a descriptor from the first thread until it has its name: three
// batches' worth at most (one in each thread's hands, one between them).
constexpr size_t kBatchFiles = 64;
// A batch is sent once it holds this much text.
constexpr size_t kBatchBytes = 256 * 1024;
// Batches queued at most for the first thread. The task adding files, finding them all taken,
// waits until half of them are made, so that it and the threads do not wake each other for
// every batch.
constexpr size_t kQueuedBatches = 4;
constexpr size_t kResumeAt = kQueuedBatches / 2;

}  // namespace

Status CommitDownloaded(platform::OutputFile& file, std::string_view received) {
  Status done = file.Commit();
  if (!done.ok() && done.error().reason() == ErrorReason::kNameOfAWrittenFile) {
    return NameReceivedTwice(received);
  }
  return done;
}

DownloadFilePool::DownloadFilePool(bool replace, platform::WrittenFiles& written,
                                   TransferCounters& counters)
    : replace_(replace), written_(written), counters_(counters) {}

DownloadFilePool::~DownloadFilePool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  toMakeQueued_.notify_all();
  toNameQueued_.notify_all();
  toNameRoom_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DownloadFilePool::Add(const std::shared_ptr<const platform::DirectoryHandle>& directory,
                           std::string_view name, std::string_view shown, std::string_view received,
                           std::string_view bytes) {
  Batch& batch = gathering_;
  if (batch.files.empty()) batch.first = added_;
  if (batch.directories.empty() || batch.directories.back() != directory) {
    batch.directories.push_back(directory);
  }
  Batch::File& file = batch.files.emplace_back();
  file.directory = batch.directories.size() - 1;
  file.name = batch.text.size();
  file.nameLength = name.size();
  batch.text.append(name);
  file.shown = batch.text.size();
  file.shownLength = shown.size();
  batch.text.append(shown);
  // Only a file that may replace another can be refused under its received name.
  file.received = batch.text.size();
  file.receivedLength = replace_ ? received.size() : 0;
  batch.text.append(received.substr(0, file.receivedLength));
  file.bytes = batch.text.size();
  file.bytesLength = bytes.size();
  batch.text.append(bytes);
  ++added_;
  if (batch.files.size() == kBatchFiles || batch.text.size() >= kBatchBytes) Send();
}

void DownloadFilePool::Batch::Clear() {
  directories.clear();
  files.clear();
  text.clear();
  made.clear();  // a file not named takes its temporary name with it
}

void DownloadFilePool::Send() {
  if (gathering_.files.empty()) return;
  if (threads_.empty()) {
    threads_.emplace_back([this] { Make(); });
    threads_.emplace_back([this] { Name(); });
  }
  Batch next;
  {
    std::unique_lock lock(mutex_);
    if (toMake_.size() >= kQueuedBatches) {
      toMakeRoom_.wait(lock, [&] { return toMake_.size() <= kResumeAt; });
    }
    toMake_.push_back(std::move(gathering_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  gathering_ = std::move(next);
  toMakeQueued_.notify_one();
}

Status DownloadFilePool::Settle() {
  Send();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return toMake_.empty() && toName_.empty() && busy_ == 0; });
  if (failure_) return *failure_;
  return Ok();
}

bool DownloadFilePool::Failed() const {
  return failedAt_.load() != kNone;
}

void DownloadFilePool::RecordFailure(uint64_t number, Error error) {
  if (number < failedAt_.load()) {
    failedAt_ = number;
    failure_ = std::move(error);
  }
}

void DownloadFilePool::Make() {
  std::string name;  // reused: CreateFileIn takes a string
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      toMakeQueued_.wait(lock, [&] { return stop_ || !toMake_.empty(); });
      if (stop_) return;
      batch = std::move(toMake_.front());
      toMake_.pop_front();
      ++busy_;
      if (toMake_.size() == kResumeAt) toMakeRoom_.notify_one();
    }
    uint64_t number = batch.first;
    for (const Batch::File& file : batch.files) {
      if (failedAt_.load() < number) break;
      platform::OutputFile made;
      if (Status written = MakeFile(batch, file, name, made); !written.ok()) {
        std::lock_guard lock(mutex_);
        RecordFailure(number, written.error());
        break;
      }
      batch.made.push_back(std::move(made));
      ++number;
    }
    // Even with none made: the second thread gives the batch back.
    {
      std::unique_lock lock(mutex_);
      toNameRoom_.wait(lock, [&] { return stop_ || toName_.empty(); });
      if (stop_) return;
      toName_.push_back(std::move(batch));
      --busy_;
    }
    toNameQueued_.notify_one();
  }
}

void DownloadFilePool::Name() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      toNameQueued_.wait(lock, [&] { return stop_ || !toName_.empty(); });
      if (stop_) return;
      batch = std::move(toName_.front());
      toName_.pop_front();
      ++busy_;
    }
    toNameRoom_.notify_one();
    uint64_t number = batch.first;
    for (size_t i = 0; i < batch.made.size(); ++i, ++number) {
      if (failedAt_.load() < number) break;
      if (Status named = NameFile(batch, batch.files[i], batch.made[i]); !named.ok()) {
        std::lock_guard lock(mutex_);
        RecordFailure(number, named.error());
        break;
      }
    }
    batch.Clear();
    bool idle;
    {
      std::lock_guard lock(mutex_);
      --busy_;
      idle = toMake_.empty() && toName_.empty() && busy_ == 0;
      spare_.push_back(std::move(batch));
    }
    if (idle) idle_.notify_all();
  }
}

Status DownloadFilePool::MakeFile(const Batch& batch, const Batch::File& file, std::string& name,
                                  platform::OutputFile& made) const {
  const std::string_view text = batch.text;
  name.assign(text.substr(file.name, file.nameLength));
  const std::string_view bytes = text.substr(file.bytes, file.bytesLength);
  Result<platform::OutputFile> opened =
      platform::CreateFileIn(*batch.directories[file.directory], name, replace_,
                             text.substr(file.shown, file.shownLength), bytes.size(), &written_);
  if (!opened.ok()) return opened.error();
  if (!bytes.empty()) {
    if (Status written = opened->Write(bytes); !written.ok()) return written;
  }
  made = std::move(*opened);
  return Ok();
}

Status DownloadFilePool::NameFile(const Batch& batch, const Batch::File& file,
                                  platform::OutputFile& made) const {
  if (Status done = CommitDownloaded(
          made, std::string_view(batch.text).substr(file.received, file.receivedLength));
      !done.ok()) {
    return done;
  }
  counters_.accumSize.fetch_add(file.bytesLength);
  counters_.accumNumber.fetch_add(1);
  return Ok();
}

}  // namespace vrex::rpc::transfer
