#include "client/rpc/calls/upload_dataset.h"

#include <chrono>
#include <optional>

#include "client/logger/logger.h"
#include "client/rpc/calls/call_session.h"
#include "client/rpc/transfer/duration_text.h"
#include "client/rpc/transfer/file_lines.h"
#include "client/rpc/transfer/progress_task.h"
#include "client/rpc/transfer/transfer_lines.h"
#include "client/rpc/transfer/upload/announced_files.h"
#include "client/rpc/transfer/upload/dataset_structure.h"
#include "client/rpc/transfer/upload/drain.h"
#include "client/rpc/transfer/upload/file_name_check.h"
#include "client/rpc/transfer/upload/largest_entries.h"
#include "client/rpc/transfer/upload/send_file.h"
#include "client/rpc/transfer/upload/walk.h"
#include "client/rpc/transfer/upload/walk_ahead.h"
#include "client/util/size_text.h"

namespace vrex::rpc {
namespace {

// Also says, before the fatal line, which entries of the dataset are the largest.
Error TooLarge(const std::string& localPath, uint64_t limit) {
  transfer::LogLargestEntries(localPath, nullptr, transfer::OverLimit::kSize);
  return Fail("total size of files cannot exceed " + util::SizeText(limit));
}

// The totals of the dataset below `localPath`, after checking every name and the size limit;
// each file counted goes into `announced`.
Result<transfer::TransferTotals> IntegrityPass(const std::string& localPath, uint64_t limit,
                                               bool leaderboard,
                                               transfer::AnnouncedFiles& announced) {
  logger::Info("file integrity check - start");
  transfer::TransferTotals totals;
  Status walked =
      transfer::filepathWalk(localPath, /*includeDirectory=*/false,
                             [&](const std::string&, const std::string& relPath,
                                 const transfer::FileInfo& info) -> Status {
                               if (Status valid = transfer::isValidPathAndFilename(relPath); !valid)
                                 return valid;
                               totals.totalSize += info.size;
                               if (totals.totalSize > limit) return TooLarge(localPath, limit);
                               ++totals.totalNumber;
                               announced.Add(relPath);
                               return Ok();
                             });
  if (!walked) return walked.error();
  if (leaderboard) {
    if (Status layout = transfer::checkDatasetStructure(localPath); !layout) return layout.error();
  }
  logger::Info("file integrity check - done");
  return totals;
}

}  // namespace

Status UploadDataset(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                     const std::string& localPath, bool preMounted, bool leaderboard) {
  request.set_token(authinfo::GetToken(info));
  const uint64_t limit = authinfo::GetMaxTotalSizeOfUploadableDatasetFiles(info);
  const uint64_t chunkSize = authinfo::GetMaxSizeOfUploadableFileChunk(info);
  CallSession<UploadStream> call(info);
  if (Status opened = call.Open("could not execute upload dataset",
                                [](FrontClient& front) { return front.UploadDataset(); });
      !opened) {
    return opened;
  }
  UploadStream& stream = call.stream();
  const std::string command = request.command();
  {
    ::protocol::FileDataToServer first;
    *first.mutable_request() = std::move(request);
    if (Status sent = transfer::sendOrDrain(stream, first); !sent) return sent;
  }

  // The upload's walk starts at once, reading small files ahead while the integrity pass runs:
  // nothing is sent before that pass is through.
  std::optional<transfer::WalkAhead> ahead;
  if (!preMounted) ahead.emplace(localPath, nullptr, chunkSize);
  transfer::AnnouncedFiles announced;
  Result<transfer::TransferTotals> checked =
      preMounted ? transfer::TransferTotals{}
                 : IntegrityPass(localPath, limit, leaderboard, announced);
  if (!checked) return checked.error();
  const transfer::TransferTotals totals = *checked;
  {
    ::protocol::FileDataToServer sos;
    sos.mutable_sos()->set_totalsize(totals.totalSize);
    sos.mutable_sos()->set_totalnumber(totals.totalNumber);
    if (Status sent = transfer::sendOrDrain(stream, sos); !sent) return sent;
  }

  call.Watch(command);
  transfer::TransferCounters counters;
  transfer::LogTransferStart("sending", totals.totalNumber, totals.totalSize);
  const auto start = std::chrono::steady_clock::now();
  transfer::ProgressTask progress("sending", totals, counters);

  if (!preMounted) {
    // Every file the totals announced goes up, or the upload fails naming the first that can't.
    auto notSent = [&](const std::string& relPath) {
      return call.Failed(
          transfer::abandonUpload(stream, transfer::NoLongerWalked(localPath, relPath)));
    };
    bool showed = false;
    transfer::ReadBuffer readBuf(chunkSize);
    while (transfer::WalkAhead::Item item = ahead->Next()) {
      if (!*item) return call.Failed(item->error());
      transfer::WalkAhead::File& file = **item;
      if (std::optional<std::string> missed = announced.MissedBefore(file.relPath)) {
        return notSent(*missed);
      }
      if (!showed) transfer::LogFileStart(file.relPath, file.info.size);
      if (Status valid = transfer::isValidPathAndFilename(file.relPath); !valid) {
        return call.Failed(valid.error());
      }
      // The tree may have grown since the totals were taken.
      if (counters.accumSize.load() + file.info.size > limit) {
        return call.Failed(TooLarge(localPath, limit));
      }
      Status sent = transfer::sendWalkedFile(file, chunkSize, readBuf, stream, counters.accumSize);
      if (!sent) return call.Failed(sent.error());
      const uint64_t number = counters.accumNumber.fetch_add(1) + 1;
      if (!showed) {
        showed = true;
        transfer::LogFileDone(file.relPath, file.info.size, number, totals.totalNumber,
                              counters.accumSize.load(), totals.totalSize);
      }
    }
    if (std::optional<std::string> missed = announced.MissedAtEnd()) return notSent(*missed);
  }

  progress.Stop();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const uint64_t number = counters.accumNumber.load();
  transfer::LogTransferDone("sending", number, counters.accumSize.load(), elapsed);

  {
    ::protocol::FileDataToServer eos;
    eos.mutable_eos();
    if (Status sent = stream.Send(eos); !sent) return call.Failed(sent.error());
  }

  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler = call.Answers(printer, /*server_logs_as_warnings=*/false);
  if (Status received = call.ReceiveAnswers("file upload failed:", handler); !received) {
    return received;
  }
  return call.Finish();
}

}  // namespace vrex::rpc
