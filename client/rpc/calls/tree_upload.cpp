#include "client/rpc/calls/tree_upload.h"

#include <optional>
#include <utility>

#include "client/logger/logger.h"
#include "client/rpc/transfer/progress/file_lines.h"
#include "client/rpc/transfer/upload/drain.h"
#include "client/rpc/transfer/upload/file_name_check.h"
#include "client/rpc/transfer/upload/largest_entries.h"
#include "client/rpc/transfer/upload/send_file.h"

namespace vrex::rpc {

TreeUpload::TreeUpload(Settings settings)
    : settings_(std::move(settings)), ahead_(settings_.root, MakeSkip(), settings_.chunk_size) {}

Status TreeUpload::CheckLimits(uint64_t doneSize, uint64_t doneNumber, uint64_t size) const {
  const std::optional<transfer::OverLimit> over =
      transfer::Exceeds(settings_.limits, doneSize, doneNumber, size);
  if (!over) return Ok();
  transfer::LogLargestEntries(settings_.root, MakeSkip(), *over);
  return transfer::OverLimitError(settings_.limits, *over);
}

Result<transfer::TransferTotals> TreeUpload::Check() {
  logger::Info("file integrity check - start");
  const Skip skip = MakeSkip();
  transfer::TransferTotals totals;
  Status walked = transfer::filepathWalk(
      settings_.root, /*includeDirectory=*/false,
      [&](const std::string&, const std::string& relPath,
          const transfer::FileInfo& file) -> Status {
        if (skip && skip(relPath, file)) return Ok();
        if (Status valid = transfer::isValidPathAndFilename(relPath); !valid) return valid;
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

Status TreeUpload::Send(transfer::UploadStreamRef stream, transfer::TransferTotals totals,
                        transfer::TransferCounters& counters) {
  auto notSent = [&](const std::string& relPath) -> Status {
    return transfer::abandonUpload(stream, transfer::NoLongerWalked(settings_.root, relPath));
  };
  bool showed = false;  // the lines of a first file
  transfer::ReadBuffer readBuf(settings_.chunk_size);
  while (transfer::WalkAhead::Item item = ahead_.Next()) {
    if (!*item) return item->error();
    transfer::WalkAhead::File& file = **item;
    if (std::optional<std::string> missed = announced_.MissedBefore(file.relPath)) {
      return notSent(*missed);
    }
    const bool lines =
        settings_.lines == FileLines::kEvery || (settings_.lines == FileLines::kFirst && !showed);
    if (lines) transfer::LogFileStart(file.relPath, file.info.size);
    if (Status valid = transfer::isValidPathAndFilename(file.relPath); !valid) return valid;
    // The tree may have grown since the totals were taken.
    if (Status within =
            CheckLimits(counters.accumSize.load(), counters.accumNumber.load(), file.info.size);
        !within) {
      return within;
    }
    Status sent =
        transfer::sendWalkedFile(file, settings_.chunk_size, readBuf, stream, counters.accumSize);
    if (!sent) return sent;
    const uint64_t number = counters.accumNumber.fetch_add(1) + 1;
    if (lines) {
      showed = true;
      transfer::LogFileDone(file.relPath, file.info.size, number, totals.totalNumber,
                            counters.accumSize.load(), totals.totalSize);
    }
  }
  if (std::optional<std::string> missed = announced_.MissedAtEnd()) return notSent(*missed);
  return Ok();
}

}  // namespace vrex::rpc
