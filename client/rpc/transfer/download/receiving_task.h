#pragma once
// The download's network side: a task that keeps receiving while the main task writes, up to 30
// messages (and at most 8 MiB of file content) ahead, into 32 message records allocated once and
// reused in turn. A file's continuing pieces are read without protobuf and stay where they were
// received, placed for the disk (ReceiveRecords).
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "client/base/channel.h"
#include "client/base/result.h"
#include "client/rpc/grpc/placed_bytes.h"
#include "client/rpc/transfer/download/content_view.h"
#include "client/rpc/transfer/download/download_writer.h"
#include "protocol/front.pb.h"

namespace vrex::rpc::transfer {

// One receive result: a message, the end of the stream, or the error that ended it.
struct MsgAndErr {
  ::protocol::FileDataToClient Msg;
  // A file's next piece read straight from the received bytes (`Kept`); Msg is then unused.
  std::optional<ContentView> Continuation;
  grpc::PlacedBytes Kept;
  bool End = false;
  std::optional<Error> Err;
  size_t Bytes = 0;  // file content it holds, counted against the look-ahead

  bool HasContent() const { return Continuation.has_value() || Msg.has_content(); }
  ContentView Content() const { return Continuation ? *Continuation : ViewOf(Msg.content()); }
};

class ReceivingTask {
 public:
  // Receives one message into the given record (its Msg, or its Continuation and Kept): true,
  // false at the end of the stream, or the error that ended it.
  using Receive = std::function<Result<bool>(MsgAndErr&)>;

  static constexpr size_t kPoolSize = 32;
  static constexpr size_t kAhead = kPoolSize - 2;  // waiting records; one is read, one filled
  // File content waiting at most (more only for a single message), so that large pieces do not
  // multiply the memory the transport already holds.
  static constexpr size_t kAheadBytes = 8u << 20;
  static constexpr size_t kWakeEvery = kAhead / 2;

  // Whether the next receive waits for nothing (its message, or the end, is already there).
  using NextReady = std::function<bool()>;

  // Starts receiving at once. The task stops by itself after handing over the end of the stream
  // or an error. `writer` is the download's, which the reader drives; it must outlive the task.
  // With `nextReady`, the reader is woken once for a run of records received without waiting
  // (up to kWakeEvery of them), not for each one: many small files arrive so.
  ReceivingTask(DownloadWriter& writer, Receive receive, NextReady nextReady = nullptr);
  // Stop(), then waits for the task. A task still waiting in `receive` is only woken by ending
  // the stream (Cancel) first.
  ~ReceivingTask();
  ReceivingTask(const ReceivingTask&) = delete;
  ReceivingTask& operator=(const ReceivingTask&) = delete;

  // The next result, in order; it stays valid and untouched until the following call of Next,
  // which frees what it held. After the end or an error has been handed over, there is nothing
  // more: a further call gives an internal error ("download records taken after the end").
  // Anything but file content is handed over once the files the writer took before it are
  // written (DownloadWriter::SettleFiles, on the reader's task).
  const MsgAndErr& Next();

  // The task takes no more records; a task waiting for room leaves.
  void Stop();

  // True while the task waits for the reader to make room (every waiting record or the byte
  // bound taken): from the moment it found no room until it woke. Lets a test see how far the
  // task runs ahead.
  bool WaitingForRoom();

 private:
  void Loop();

  DownloadWriter& writer_;
  Receive receive_;
  NextReady next_ready_;
  std::array<MsgAndErr, kPoolSize> pool_;
  // A full hand-over takes the task back once half of it has been written: the task and the
  // writer then take turns in batches rather than waking each other for every small file.
  Channel<MsgAndErr*> handover_{kAhead, kAhead / 2};
  MsgAndErr* reading_ = nullptr;  // the record the reader holds
  MsgAndErr after_end_;           // what a reader calling past the end is given
  // The byte bound costs no lock while there is room: the task sleeps (and is woken) only when
  // it has to wait.
  std::atomic<size_t> bytes_ahead_{0};
  std::atomic<bool> waiting_{false};
  std::mutex bytes_mutex_;
  std::condition_variable bytes_room_;
  bool stopped_ = false;
  std::thread thread_;
};

// Where a received piece of a file is placed: a multiple of what any disk's direct writes may ask
// of memory addresses (a page), so that the writer can hand it to the disk where it lies.
inline constexpr size_t kPieceAlignment = 4096;
// Only messages from this size on are placed so (smaller pieces are gathered into larger writes
// anyway).
inline constexpr size_t kPlacedPieces = 64 * 1024;

// Receives from `stream` (a download stream: ReceiveInto with kept bytes) into records. A
// piece continuing a file is read without protobuf, and each is received so that its chunk
// starts where the one before started within its message, at a multiple of kPieceAlignment.
template <class Stream>
ReceivingTask::Receive ReceiveRecords(Stream stream) {
  return [stream, lead = size_t{0}](MsgAndErr& record) mutable -> Result<bool> {
    record.Kept.lead = lead;
    record.Kept.align = kPieceAlignment;
    record.Kept.place_from = kPlacedPieces;
    return stream.ReceiveInto(record.Msg, record.Kept, [&](std::string_view bytes) {
      record.Continuation = ReadContinuation(bytes);
      if (!record.Continuation) return false;
      lead = static_cast<size_t>(record.Continuation->chunk.data() - bytes.data());
      return true;
    });
  };
}

}  // namespace vrex::rpc::transfer
