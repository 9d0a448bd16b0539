/*
 * Turns a stream of content messages into files on disk. Content passes each message to Step,
 * which treats it as a new file or as the next piece of the open one. A small file that came whole
 * may go to pool_. Any other is written here: Append gathers its pieces, Flush writes them out and
 * FinishFile commits and counts it once written_ reaches size_. The pool is settled before an
 * error from this path or a missing piece is reported, so an earlier file's failure wins.
 */
#include "client/rpc/transfer/download/download_writer.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "client/logger/logger.h"
#include "client/platform/system_error.h"
#include "client/rpc/transfer/download/download_name.h"
#include "client/rpc/transfer/progress/file_lines.h"
#include "client/util/home.h"
#include "client/util/size_text.h"

namespace vrex::rpc::transfer {
namespace {

// Pieces at least this long go straight to the file; shorter ones are gathered up to it.
constexpr size_t kWriteSize = 256 * 1024;

const char* const kInvalidSequence = "invalid stream message sequence";
const char* const kInvalidChunkSize = "invalid chunk size";
const char* const kSizeOverflow = "file size overflow";
const char* const kInvalidPosition = "invalid write position";

}  // namespace

DownloadWriter::DownloadWriter(std::string_view destination, bool force, TransferCounters& counters,
                               const TransferTotals& totals)
    : destination_(CleanDestination(destination)),
      force_(force),
      counters_(counters),
      totals_(totals),
      pool_(force, writtenFiles_, counters) {
  // Append flushes before the gathered text would pass kWriteSize, so this one allocation serves
  // all files.
  buffer_.reserve(kWriteSize);
}

Status DownloadWriter::Content(const ContentView& content) {
  if (pool_.Failed()) return pool_.Settle();
  Status stepped = Step(content);
  if (stepped.ok()) return stepped;
  // A file handed over before this one may have failed meanwhile: the earlier failure counts.
  if (Status earlier = pool_.Settle(); !earlier.ok()) return earlier;
  return stepped;
}

Status DownloadWriter::Step(const ContentView& content) {
  // A header may announce size 0. A nameless piece at position 0 is refused, because a file's
  // first bytes come with its header.
  if (!content.filename.empty() && content.position == 0) return Header(content);
  if (content.filename.empty() && content.filesize == 0 && content.position != 0) {
    return Continuation(content);
  }
  return Fail(kInvalidSequence);
}

Status DownloadWriter::Header(const ContentView& content) {
  if (file_.is_open()) return Fail(kInvalidSequence);
  Result<std::vector<std::string>> parts = NameBelowDestination(content.filename);
  if (!parts.ok()) return parts.error();
  // A second file under one name would replace the first without a word.
  if (!received_.Insert(platform::SameFileKey(JoinedName(*parts)))) {
    return NameReceivedTwice(content.filename);
  }
  // DirectoryOf takes only the directories, so the last component is set aside and put back for
  // the shown path: "a/b/c.txt" opens {"a", "b"} and creates "c.txt" there.
  const std::string name = parts->back();
  parts->pop_back();
  Result<Directory> directory = DirectoryOf(*parts);
  if (!directory.ok()) return directory.error();

  parts->push_back(name);
  path_ = LocalPathText(destination_, *parts);
  // After the first file (whose lines come in order), a small one that came whole goes to the
  // pool's threads.
  if (firstFileFinished_ && content.filesize <= DownloadFilePool::kMaxFileSize &&
      content.chunk.size() == content.filesize) {
    pool_.Add(*directory, name, path_, content.filename, content.chunk);
    return Ok();
  }
  Result<platform::OutputFile> opened =
      platform::CreateFileIn(**directory, name, force_, path_, content.filesize, &writtenFiles_);
  if (!opened.ok()) return opened.error();
  file_ = std::move(*opened);
  received_name_.assign(content.filename);
  size_ = content.filesize;
  written_ = 0;
  buffer_.clear();
  if (!firstFileFinished_) LogFileStart(path_, size_);

  // An empty file has to finish here: no piece will follow to bring it to FinishFile through
  // Append.
  if (size_ == 0) {
    if (!content.chunk.empty()) return Fail(kInvalidChunkSize);
    return FinishFile();
  }
  if (content.chunk.empty()) return Fail(kInvalidChunkSize);
  if (content.chunk.size() > size_) return Fail(kSizeOverflow);
  return Append(content.chunk);
}

Status DownloadWriter::Continuation(const ContentView& content) {
  if (!file_.is_open()) return Fail(kInvalidSequence);
  if (content.chunk.empty()) return Fail(kInvalidChunkSize);
  // Comparing with what is left avoids a sum that could wrap; written_ never exceeds size_. With
  // size 10 and 6 written, a piece of 5 is refused.
  if (content.chunk.size() > size_ - written_) return Fail(kSizeOverflow);
  // written_ includes bytes still in buffer_, so the position is checked against what was
  // accepted, not what reached the file.
  if (content.position != written_) return Fail(kInvalidPosition);
  return Append(content.chunk);
}

Status DownloadWriter::Append(std::string_view chunk) {
  if (chunk.size() >= kWriteSize) {
    // The gathered bytes come earlier in the file and must be written before this piece.
    if (Status flushed = Flush(); !flushed.ok()) return flushed;
    if (Status w = file_.Write(chunk); !w.ok()) return w;
  } else {
    // With 200 KiB gathered, a 100 KiB piece flushes first and then waits alone; a sum of exactly
    // 256 KiB still fits.
    if (buffer_.size() + chunk.size() > kWriteSize) {
      if (Status flushed = Flush(); !flushed.ok()) return flushed;
    }
    buffer_.append(chunk);
  }
  counters_.accumSize.fetch_add(chunk.size());
  written_ += chunk.size();
  if (written_ == size_) return FinishFile();
  return Ok();
}

Status DownloadWriter::Flush() {
  if (buffer_.empty()) return Ok();
  Status w = file_.Write(buffer_);
  buffer_.clear();
  return w;
}

// The last gathered bytes must be in the file before it is committed, and only a committed file is
// counted.
Status DownloadWriter::FinishFile() {
  if (Status flushed = Flush(); !flushed.ok()) return flushed;
  if (Status done = CommitDownloaded(file_, received_name_); !done.ok()) return done;
  const uint64_t number = counters_.accumNumber.fetch_add(1) + 1;
  if (!firstFileFinished_) {
    LogFileDone(path_, size_, number, totals_.totalNumber, counters_.accumSize.load(),
                totals_.totalSize);
    firstFileFinished_ = true;
  }
  return Ok();
}

// Keeps the destination's handle and the last directory's, so consecutive files in one directory
// open it once. Handles are shared: replacing lastHandle_ leaves an earlier one valid for whoever
// still holds it.
Result<DownloadWriter::Directory> DownloadWriter::DirectoryOf(
    const std::vector<std::string>& parts) {
  if (!root_) {
    // The destination itself is made only for files below a directory of their own, so a file
    // straight inside a missing destination fails to open, as it always did.
    const std::filesystem::path destination = util::PathFromUtf8(destination_);
    if (!parts.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(destination, ec);
      if (ec) {
        return platform::PathError("mkdir", destination_, ec);
      }
    }
    Result<platform::DirectoryHandle> opened = platform::OpenDirectory(destination);
    if (!opened.ok()) return opened.error();
    root_ = std::make_shared<platform::DirectoryHandle>(std::move(*opened));
  }
  if (parts.empty()) return root_;
  if (!lastHandle_ || parts != lastDirectory_) {
    Result<platform::DirectoryHandle> made = platform::MakeDirectoriesBelow(
        *root_, parts, util::PathFromUtf8(LocalPathText(destination_, parts)));
    if (!made.ok()) return made.error();
    lastHandle_ = std::make_shared<platform::DirectoryHandle>(std::move(*made));
    lastDirectory_ = parts;
  }
  return lastHandle_;
}

void DownloadWriter::SettleFiles() {
  (void)pool_.Settle();  // kept by the pool for the next call
}

Status DownloadWriter::Finish() {
  if (Status written = pool_.Settle(); !written.ok()) return written;
  if (!file_.is_open()) return Ok();
  return Fail(logger::Sprint(path_, ": incomplete file: received ", std::to_string(written_),
                             " of ", std::to_string(size_), " bytes"));
}

}  // namespace vrex::rpc::transfer
