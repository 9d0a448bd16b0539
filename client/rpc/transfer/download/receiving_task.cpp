#include "client/rpc/transfer/download/receiving_task.h"

namespace vrex::rpc::transfer {
namespace {

// Pieces from this size on are freed as soon as they were written.
constexpr size_t kFreedBytes = 64 * 1024;

}  // namespace

ReceivingTask::ReceivingTask(DownloadWriter& writer, Receive receive, NextReady nextReady)
    : writer_(writer), receive_(std::move(receive)), next_ready_(std::move(nextReady)) {
  thread_ = std::thread([this] { Loop(); });
}

ReceivingTask::~ReceivingTask() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void ReceivingTask::Stop() {
  {
    std::lock_guard lock(bytes_mutex_);
    stopped_ = true;
  }
  bytes_room_.notify_all();
  handover_.Close();
}

bool ReceivingTask::WaitingForRoom() {
  return waiting_.load() || handover_.SenderWaiting();
}

void ReceivingTask::Loop() {
  // With kAhead records waiting and one with the reader, the record filled here is never the
  // one the reader still looks at.
  size_t unwoken = 0;  // records handed over without waking the reader
  for (size_t slot = 0;; slot = (slot + 1) % kPoolSize) {
    MsgAndErr& record = pool_[slot];
    record.End = false;
    record.Err.reset();
    record.Continuation.reset();
    Result<bool> received = receive_(record);
    if (!received.ok()) {
      record.Err = received.error();
    } else if (!*received) {
      record.End = true;
    }
    const bool last = record.End || record.Err.has_value();
    record.Bytes = record.HasContent() ? record.Content().chunk.size() : 0;
    if (const size_t ahead = bytes_ahead_.load();
        ahead != 0 && ahead + record.Bytes > kAheadBytes) {
      handover_.Wake();  // the reader makes the room
      unwoken = 0;
      std::unique_lock lock(bytes_mutex_);
      waiting_ = true;
      bytes_room_.wait(lock, [&] {
        const size_t now = bytes_ahead_.load();
        return stopped_ || now == 0 || now + record.Bytes <= kAheadBytes;
      });
      waiting_ = false;
      if (stopped_) return;
    }
    bytes_ahead_ += record.Bytes;
    // Waking the reader costs more than a small file: it is left asleep while the next record
    // follows at once.
    const bool wake = last || !next_ready_ || unwoken + 1 >= kWakeEvery || !next_ready_();
    if (!handover_.Send(&record, wake)) return;
    unwoken = wake ? 0 : unwoken + 1;
    if (last) {
      handover_.Close();  // a reader asking past the end is told so, not left waiting
      return;
    }
  }
}

const MsgAndErr& ReceivingTask::Next() {
  // The reader is done with the record it held: a large piece need not stay in memory.
  if (reading_ != nullptr && reading_->Bytes >= kFreedBytes) {
    reading_->Msg.Clear();
    reading_->Kept.Release();
  }
  std::optional<MsgAndErr*> record = handover_.Receive();
  if (!record) {
    after_end_.Err = InternalFail("download records taken after the end");
    reading_ = nullptr;
    return after_end_;
  }
  reading_ = *record;
  // What is not file content may stop the download or tell of the files so far: they are
  // written first.
  if (reading_->End || reading_->Err || !reading_->HasContent()) writer_.SettleFiles();
  if (reading_->Bytes > 0) {
    bytes_ahead_ -= reading_->Bytes;
    if (waiting_) {
      std::lock_guard lock(bytes_mutex_);
      bytes_room_.notify_one();
    }
  }
  return *reading_;
}

}  // namespace vrex::rpc::transfer
