/*
 * Writes received files to disk on worker threads while the caller hands in more. Add gathers
 * files into a batch, Send queues it, and Work takes batches off the queue and creates, fills and
 * commits their files. Settle sends what is still gathered, waits until nothing is queued or being
 * written, then reports the kept failure. The gathering batch has no lock, so Add, Send and Settle
 * must not run at the same time.
 */
#include "client/rpc/transfer/download_file_pool.h"

#include <algorithm>

namespace vrex::rpc::transfer {
namespace {

constexpr size_t kThreads = 2;
// Files go to the threads in batches, so that a thread is woken once per batch, not per file.
constexpr size_t kBatchFiles = 32;
// Batches queued at most: with files of at most kMaxFileSize, 8 MiB.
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
    // Leaves the list first, so that SettleFilePools cannot reach a pool that is shutting down.
    g_pools.erase(std::find(g_pools.begin(), g_pools.end(), this));
  }
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void DownloadFilePool::Add(File file) {
  if (gathering_.files.empty()) gathering_.first = added_;
  gathering_.files.push_back(std::move(file));
  ++added_;
  if (gathering_.files.size() == kBatchFiles) Send();
}

void DownloadFilePool::Send() {
  if (gathering_.files.empty()) return;
  if (threads_.empty()) {
    for (size_t i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
  }
  {
    std::unique_lock lock(mutex_);
    // Blocks the caller while four batches wait, which bounds the file content held in the queue.
    room_.wait(lock, [&] { return queue_.size() < kQueuedBatches; });
    queue_.push_back(std::move(gathering_));
  }
  gathering_ = Batch{};
  gathering_.files.reserve(kBatchFiles);
  work_.notify_one();
}

Status DownloadFilePool::Settle() {
  Send();
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return queue_.empty() && busy_ == 0; });
  if (failure_) return *failure_;
  return Ok();
}

bool DownloadFilePool::Failed() const {
  return failedAt_.load() != kNone;
}

void DownloadFilePool::Work() {
  for (;;) {
    Batch batch;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      // Stopping wins over queued work: batches not yet taken are dropped, so settle first to have
      // them written.
      if (stop_) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
      // Raised under the lock that took the batch, so Settle cannot find the queue empty and miss
      // this batch.
      ++busy_;
    }
    room_.notify_one();
    uint64_t number = batch.first;
    for (const File& file : batch.files) {
      // Files after the earliest failure are skipped, earlier ones still written: if file 40 fails
      // and then file 5, the error of 5 replaces that of 40.
      if (failedAt_.load() < number) break;
      if (Status written = Write(file); !written.ok()) {
        std::lock_guard lock(mutex_);
        if (number < failedAt_.load()) {
          failedAt_ = number;
          failure_ = written.error();
        }
        break;
      }
      ++number;
    }
    bool idle;
    {
      std::lock_guard lock(mutex_);
      --busy_;
      idle = queue_.empty() && busy_ == 0;
    }
    if (idle) idle_.notify_all();
  }
}

Status DownloadFilePool::Write(const File& file) const {
  Result<platform::OutputFile> opened =
      platform::CreateFileIn(*file.directory, file.name, replace_, file.shown, file.bytes.size());
  if (!opened.ok()) return opened.error();
  if (!file.bytes.empty()) {
    if (Status written = opened->Write(file.bytes); !written.ok()) return written;
  }
  if (Status done = opened->Commit(); !done.ok()) return done;
  // Counted after the commit, so a file that failed does not show as progress.
  counters_.accumSize.fetch_add(file.bytes.size());
  counters_.accumNumber.fetch_add(1);
  return Ok();
}

void SettleFilePools() {
  std::lock_guard lock(g_pools_mutex);
  // The status is dropped here, but the pool keeps its failure for a later Settle or Failed.
  for (DownloadFilePool* pool : g_pools) (void)pool->Settle();
}

}  // namespace vrex::rpc::transfer
