#pragma once
// The files of a download stream: checks that each file's pieces arrive in order and add up to
// its announced size, and writes them below the destination directory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "client/base/result.h"
#include "client/platform/output_tree.h"
#include "client/rpc/transfer/download/content_view.h"
#include "client/rpc/transfer/download/download_file_pool.h"
#include "client/rpc/transfer/download/name_set.h"
#include "client/rpc/transfer/progress/progress_task.h"
#include "protocol/front.pb.h"

namespace vrex::rpc::transfer {

class DownloadWriter {
 public:
  // `destination`: as the user gave it (cleaned here). `force`: existing files are replaced once
  // the new file is whole, which takes over their permissions (platform::CreateFileIn), but
  // never one this download wrote, under whatever name the file system finds it; otherwise an
  // existing file stops the download. A file is written
  // under a temporary name and takes its own only when whole. `counters` and `totals` (the
  // latter may change when the totals arrive) must outlive the writer. After the first file,
  // small files that arrive whole are written by the threads of a DownloadFilePool: a failure
  // among them is returned by the next call (the earliest one's), and the files after it are
  // not written.
  DownloadWriter(std::string_view destination, bool force, TransferCounters& counters,
                 const TransferTotals& totals);

  // One content message: the header of a file (a name, position 0) or the continuation of the
  // open one (no name, no size, a position). The error is the download's fatal line:
  // "invalid stream message sequence", "invalid chunk size", "file size overflow", "invalid
  // write position", a refused name, a name received before in this download, or the system's
  // text of a failed directory creation, open, write, close or rename. The first finished file
  // gets a start and a done line.
  Status Content(const ContentView& content);
  Status Content(const ::protocol::FileDataToClient::TypeContent& content) {
    return Content(ViewOf(content));
  }

  // Waits until every small file handed over so far is written and named, so that what is not
  // file content (service text, the totals, the end of the stream or a failure) is handled after
  // the files before it and finds them on disk and counted. A failure among them is the next
  // call's (Content or Finish).
  void SettleFiles();

  // The end of the stream: once every file handed over is written, the error of the earliest
  // that failed, or one naming the file that still lacks bytes, if one does.
  Status Finish();

  const std::string& destination() const { return destination_; }

 private:
  Status Step(const ContentView& content);
  Status Header(const ContentView& content);
  Status Continuation(const ContentView& content);
  Status Append(std::string_view chunk);
  Status Flush();
  Status FinishFile();
  using Directory = std::shared_ptr<const platform::DirectoryHandle>;
  Result<Directory> DirectoryOf(const std::vector<std::string>& parts);

  const std::string destination_;
  const bool force_;
  TransferCounters& counters_;
  const TransferTotals& totals_;

  // The file being written.
  platform::OutputFile file_;
  std::string path_;           // as shown
  std::string received_name_;  // as received
  uint64_t size_ = 0;
  uint64_t written_ = 0;
  std::string buffer_;  // small pieces gathered into large writes

  Directory root_;
  std::vector<std::string> lastDirectory_;  // below the destination
  Directory lastHandle_;
  // With force: the files written, which no later file may replace. The pool's threads use it.
  platform::WrittenFiles writtenFiles_;
  DownloadFilePool pool_;
  bool firstFileFinished_ = false;
  NameSet received_;  // names as the file system compares them
};

}  // namespace vrex::rpc::transfer
