#pragma once
// Small files of a download written by two threads of their own while the main task goes on
// with the stream: a small file costs a few system calls and little else, so writing two at a
// time is what lets a download of many of them keep up with the network. The two threads work
// one after the other on each batch of files: the first makes each file and writes its bytes,
// the second gives it its name. Only the second changes the directories, so the two never wait
// for a directory's lock (the system spins on it) as two threads naming files side by side in
// one directory would. A file is handed over whole (it arrived in one message) and written as
// any other: under no name, or a temporary one, until it is complete.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/base/result.h"
#include "client/platform/output_tree.h"
#include "client/rpc/transfer/progress/progress_task.h"

namespace vrex::rpc::transfer {

// Gives a written file of the download its name; one the download wrote before under another
// spelling of that name is refused as received twice under `received` (NameReceivedTwice).
Status CommitDownloaded(platform::OutputFile& file, std::string_view received);

class DownloadFilePool {
 public:
  // Files up to this size are handed over.
  static constexpr uint64_t kMaxFileSize = 64 * 1024;

  // `replace`: files already there are replaced, unless `written` (the download's files so far,
  // which the pool's join) holds them. `written` and `counters` must outlive the pool;
  // `counters` count each file once it has its name: its bytes and the file itself.
  DownloadFilePool(bool replace, platform::WrittenFiles& written, TransferCounters& counters);
  // Lets the threads finish the batch in hand; files queued behind it are not written.
  ~DownloadFilePool();
  DownloadFilePool(const DownloadFilePool&) = delete;
  DownloadFilePool& operator=(const DownloadFilePool&) = delete;

  // Queues the file `name` (a plain name) in `directory` with all its `bytes`, waiting while
  // many are queued; `shown` is its path in messages, `received` its name as the service sent
  // it. Once a file failed, the ones after it are not written. Only one task adds files and
  // settles.
  void Add(const std::shared_ptr<const platform::DirectoryHandle>& directory, std::string_view name,
           std::string_view shown, std::string_view received, std::string_view bytes);

  // Waits until every file added is written or passed over; the failure of the earliest file
  // that failed, if one did (kept for every later call).
  Status Settle();

  // Whether a file failed (Settle then returns its failure or an earlier one).
  bool Failed() const;

 private:
  // Files go over in batches whose texts lie end to end and which are used again, so that a
  // file costs no allocation of its own.
  struct Batch {
    struct File {
      size_t directory;                     // in `directories`
      size_t name, shown, received, bytes;  // where each text starts in `text`
      size_t nameLength, shownLength, receivedLength, bytesLength;
    };
    uint64_t first = 0;  // the number of its first file in the order they were added
    std::vector<std::shared_ptr<const platform::DirectoryHandle>> directories;
    std::vector<File> files;
    std::string text;
    // Made and written by the first thread, in order from the first file: they wait for their
    // names.
    std::vector<platform::OutputFile> made;
    void Clear();
  };

  void Make();  // the first thread
  void Name();  // the second thread
  void Send();  // hands the batch being gathered to the threads
  Status MakeFile(const Batch& batch, const Batch::File& file, std::string& name,
                  platform::OutputFile& made) const;
  Status NameFile(const Batch& batch, const Batch::File& file, platform::OutputFile& made) const;
  // Keeps the failure of file `number` unless an earlier file failed. Under mutex_.
  void RecordFailure(uint64_t number, Error error);

  const bool replace_;
  platform::WrittenFiles& written_;
  TransferCounters& counters_;

  Batch gathering_;     // the adding task's own
  uint64_t added_ = 0;  // files added so far

  std::mutex mutex_;
  std::condition_variable toMakeQueued_;  // a batch for the first thread, or stop
  std::condition_variable toNameQueued_;  // a batch for the second thread, or stop
  std::condition_variable toMakeRoom_;    // a batch taken off toMake_
  std::condition_variable toNameRoom_;    // a batch taken off toName_, or stop
  std::condition_variable idle_;          // nothing queued or in hand
  std::deque<Batch> toMake_;              // gathered, for the first thread
  std::deque<Batch> toName_;              // made, for the second
  std::vector<Batch> spare_;              // written, to be filled again
  size_t busy_ = 0;                       // batches in the threads' hands
  bool stop_ = false;
  static constexpr uint64_t kNone = UINT64_MAX;
  std::atomic<uint64_t> failedAt_{kNone};  // the earliest file that failed (set under mutex_)
  std::optional<Error> failure_;           // its error
  std::vector<std::thread> threads_;       // started with the first file
};

}  // namespace vrex::rpc::transfer
