#include "client/rpc/transfer/download/download_file_pool.h"

#include <algorithm>

namespace vrex::rpc::transfer {
namespace {

// Files go to the threads in batches, so that a thread is woken once per batch, not per file.
constexpr size_t kBatchFiles = 32;
// A batch is sent once it holds this much text.
constexpr size_t kBatchBytes = 256 * 1024;
// Batches waiting for each thread at most: the maker waits too, so the files open at once stay
// few.
constexpr size_t kQueuedBatches = 4;

std::mutex g_pools_mutex;
std::vector<DownloadFilePool*> g_pools;

}  // namespace

DownloadFilePool::DownloadFilePool(bool replace, TransferCounters& counters)
    : replace_(replace), counters_(counters) {
  std::lock_guard lock(g_pools_mutex);
  g_pools.push_back(this);
}

DownloadFilePool::~DownloadFilePool() {
  {
    std::lock_guard lock(g_pools_mutex);
    g_pools.erase(std::find(g_pools.begin(), g_pools.end(), this));
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DownloadFilePool::Add(const std::shared_ptr<const platform::DirectoryHandle>& directory,
                           std::string_view name, std::string_view shown, std::string_view bytes) {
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
  made.clear();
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
    changed_.wait(lock, [&] { return toMake_.size() < kQueuedBatches; });
    toMake_.push_back(std::move(gathering_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  gathering_ = std::move(next);
  changed_.notify_all();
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
  std::lock_guard lock(mutex_);
  if (number < failedAt_.load()) {
    failedAt_ = number;
    failure_ = std::move(error);
  }
}

std::optional<DownloadFilePool::Batch> DownloadFilePool::Take(std::deque<Batch>& queue) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return stop_ || !queue.empty(); });
  if (stop_) return std::nullopt;
  std::optional<Batch> batch(std::move(queue.front()));
  queue.pop_front();
  ++busy_;
  lock.unlock();
  changed_.notify_all();
  return batch;
}

void DownloadFilePool::Make() {
  std::string name;  // reused: CreateFileIn takes a string
  while (std::optional<Batch> taken = Take(toMake_)) {
    Batch& batch = *taken;
    uint64_t number = batch.first;
    for (const Batch::File& file : batch.files) {
      if (failedAt_.load() < number) break;
      Result<platform::OutputFile> made = MakeFile(batch, file, name);
      if (!made.ok()) {
        RecordFailure(number, made.error());
        break;
      }
      batch.made.push_back(std::move(*made));
      ++number;
    }
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stop_ || toName_.size() < kQueuedBatches; });
      if (stop_) return;
      toName_.push_back(std::move(batch));
      --busy_;
    }
    changed_.notify_all();
  }
}

void DownloadFilePool::Name() {
  while (std::optional<Batch> taken = Take(toName_)) {
    Batch& batch = *taken;
    uint64_t number = batch.first;
    for (size_t i = 0; i < batch.made.size(); ++i, ++number) {
      if (failedAt_.load() < number) break;
      if (Status named = batch.made[i].Commit(); !named.ok()) {
        RecordFailure(number, named.error());
        break;
      }
      counters_.accumSize.fetch_add(batch.files[i].bytesLength);
      counters_.accumNumber.fetch_add(1);
    }
    batch.Clear();  // files made but not named go with their bytes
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

Result<platform::OutputFile> DownloadFilePool::MakeFile(const Batch& batch, const Batch::File& file,
                                                        std::string& name) const {
  const std::string_view text = batch.text;
  name.assign(text.substr(file.name, file.nameLength));
  const std::string_view bytes = text.substr(file.bytes, file.bytesLength);
  Result<platform::OutputFile> made =
      platform::CreateFileIn(*batch.directories[file.directory], name, replace_,
                             text.substr(file.shown, file.shownLength), bytes.size());
  if (!made.ok()) return made.error();
  if (!bytes.empty()) {
    if (Status written = made->Write(bytes); !written.ok()) return written.error();
  }
  return made;
}

void SettleFilePools() {
  std::lock_guard lock(g_pools_mutex);
  for (DownloadFilePool* pool : g_pools) (void)pool->Settle();
}

}  // namespace vrex::rpc::transfer
