/*
 * Checks a source tree as a whole and then sends its files, in two walks. Check goes first: it
 * adds up the totals, holds each file to the name rules and limits, and records its path in
 * announced_. Send takes files from ahead_, a separate walk that reads small files in advance, and
 * repeats those checks because the tree may differ by then. A file announced but no longer met
 * ends the upload with an error.
 */
#include "client/rpc/transfer/upload/tree_upload.h"

#include <optional>
#include <utility>

#include "client/logger/logger.h"
#include "client/rpc/transfer/file_lines.h"
#include "client/rpc/transfer/upload/drain.h"
#include "client/rpc/transfer/upload/file_name_check.h"
#include "client/rpc/transfer/upload/largest_entries.h"
#include "client/rpc/transfer/upload/send_file.h"

namespace vrex::rpc::transfer {

// Building ahead_ starts its walk and readers at once, from settings_, which therefore has to be
// declared before it.
TreeUpload::TreeUpload(Settings settings)
    : settings_(std::move(settings)), ahead_(settings_.root, MakeSkip(), settings_.chunk_size) {}

Status TreeUpload::CheckLimits(uint64_t doneSize, uint64_t doneNumber, uint64_t size) const {
  const std::optional<OverLimit> over = Exceeds(settings_.limits, doneSize, doneNumber, size);
  if (!over) return Ok();
  LogLargestEntries(settings_.root, MakeSkip(), *over);
  return OverLimitError(settings_.limits, *over);
}

Result<TransferTotals> TreeUpload::Check() {
  logger::Info("file integrity check - start");
  const Skip skip = MakeSkip();
  TransferTotals totals;
  Status walked = filepathWalk(
      settings_.root, /*includeDirectory=*/false,
      [&](const std::string&, const std::string& relPath, const FileInfo& file) -> Status {
        if (skip && skip(relPath, file)) return Ok();
        if (Status valid = isValidPathAndFilename(relPath); !valid) return valid;
        // The totals passed do not yet hold this file; Exceeds adds it.
        if (Status within = CheckLimits(totals.totalSize, totals.totalNumber, file.size); !within) {
          return within;
        }
        totals.totalSize += file.size;
        totals.totalNumber += 1;
        announced_.Add(relPath);
        return Ok();
      });
  if (!walked) return walked.error();
  if (settings_.layout) {
    if (Status layout = settings_.layout(settings_.root); !layout) return layout.error();
  }
  logger::Info("file integrity check - done");
  return totals;
}

Status TreeUpload::Send(UploadStreamRef stream, TransferTotals totals, TransferCounters& counters) {
  auto notSent = [&](const std::string& relPath) -> Status {
    return abandonUpload(stream, NoLongerWalked(settings_.root, relPath));
  };
  bool showed = false;  // the lines of a first file
  ReadBuffer readBuf(settings_.chunk_size);
  while (WalkAhead::Item item = ahead_.Next()) {
    if (!*item) return item->error();
    WalkAhead::File& file = **item;
    // Both walks go in the same order, so an announced path that is gone shows up at the next
    // file: with a, b and c announced, c coming right after a means that b is missing.
    if (std::optional<std::string> missed = announced_.MissedBefore(file.relPath)) {
      return notSent(*missed);
    }
    const bool lines =
        settings_.lines == FileLines::kEvery || (settings_.lines == FileLines::kFirst && !showed);
    if (lines) LogFileStart(file.relPath, file.info.size);
    if (Status valid = isValidPathAndFilename(file.relPath); !valid) return valid;
    // The tree may have grown since the totals were taken.
    if (Status within =
            CheckLimits(counters.accumSize.load(), counters.accumNumber.load(), file.info.size);
        !within) {
      return within;
    }
    Status sent = sendWalkedFile(file, settings_.chunk_size, readBuf, stream, counters.accumSize);
    if (!sent) return sent;
    // fetch_add gives the count before this file, so the first one is number 1.
    const uint64_t number = counters.accumNumber.fetch_add(1) + 1;
    if (lines) {
      showed = true;
      LogFileDone(file.relPath, file.info.size, number, totals.totalNumber,
                  counters.accumSize.load(), totals.totalSize);
    }
  }
  // No later file can reveal a loss at the end of the order, so it is asked for here, before
  // success is reported.
  if (std::optional<std::string> missed = announced_.MissedAtEnd()) return notSent(*missed);
  return Ok();
}

}  // namespace vrex::rpc::transfer
