#include "client/rpc/transfer/receiving_task.h"

#include "client/logger/logger.h"

namespace vrex::rpc::transfer {

ReceivingTask::ReceivingTask(Receive receive) : receive_(std::move(receive)) {
  thread_ = std::thread([this] { Loop(); });
}

ReceivingTask::~ReceivingTask() {
  Stop();
  if (thread_.joinable()) thread_.join();
}

void ReceivingTask::Stop() {
  handover_.Close();
}

void ReceivingTask::Loop() {
  // With kAhead records waiting and one with the reader, the record filled here is never the
  // one the reader still looks at.
  for (size_t slot = 0;; slot = (slot + 1) % kPoolSize) {
    MsgAndErr& record = pool_[slot];
    record.End = false;
    record.Err.reset();
    Result<bool> received = receive_(record.Msg);
    if (!received.ok()) {
      record.Err = received.error();
    } else if (!*received) {
      record.End = true;
    }
    const bool last = record.End || record.Err.has_value();
    if (!handover_.Send(&record) || last) return;
  }
}

const MsgAndErr& ReceivingTask::Next() {
  std::optional<MsgAndErr*> record = handover_.Receive();
  if (!record) logger::InternalError("download records taken after the end");
  return **record;
}

}  // namespace vrex::rpc::transfer
