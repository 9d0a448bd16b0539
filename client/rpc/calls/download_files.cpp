#include "client/rpc/calls/download_files.h"

#include <chrono>
#include <optional>

#include "client/logger/logger.h"
#include "client/rpc/calls/call_session.h"
#include "client/rpc/transfer/download/download_writer.h"
#include "client/rpc/transfer/download/receiving_task.h"
#include "client/rpc/transfer/progress/progress_task.h"
#include "client/rpc/transfer/progress/transfer_lines.h"
#include "client/util/size_text.h"

namespace vrex::rpc {

Status DownloadFiles(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                     const std::string& localPath, bool force) {
  request.set_token(authinfo::GetToken(info));
  CallSession<DownloadStream> call(info);
  if (Status opened = call.Open("could not execute download files",
                                [](FrontClient& front) { return front.DownloadFiles(); });
      !opened) {
    return opened;
  }
  DownloadStream& stream = call.stream();
  if (Status sent = stream.Send(request); !sent) return sent;

  call.Watch(request.command());
  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler = call.Answers(printer, /*server_logs_as_warnings=*/false);

  transfer::TransferTotals totals;
  transfer::TransferCounters counters;
  transfer::DownloadWriter writer(localPath, force, counters, totals);
  std::optional<transfer::ProgressTask> progress;
  // Without totals there is no progress task and no start time of its own; the summary then
  // counts from the request.
  auto start = std::chrono::steady_clock::now();
  transfer::ReceivingTask receiving(writer, transfer::ReceiveRecords(stream),
                                    [stream] { return stream.NextReady(); });
  // Leaving early ends the stream before the receiving task goes: only that wakes a task waiting
  // in a receive.
  struct CancelFirst {
    DownloadStream stream;
    ~CancelFirst() { stream.Cancel(); }
  } cancel_first{stream};

  for (;;) {
    const transfer::MsgAndErr& record = receiving.Next();
    if (record.End) break;
    if (record.Err) {
      return call.Failed(
          record.Err->Reworded(logger::Sprint("file download failed: ", *record.Err)));
    }
    // File content, whether protobuf read it or the receiving task did.
    if (record.HasContent()) {
      if (Status s = writer.Content(record.Content()); !s) return call.Failed(s.error());
      continue;
    }
    const ::protocol::FileDataToClient& message = record.Msg;
    switch (message.var_case()) {
      case ::protocol::FileDataToClient::kResponse:
        if (Status handled = handler.Handle(message.response()); !handled) {
          return call.Failed(handled.error());
        }
        break;
      case ::protocol::FileDataToClient::kSos:
        // One set of totals per download: a second would mean a second progress report.
        if (progress) return call.Failed(Fail("invalid stream message sequence"));
        totals.totalSize = message.sos().totalsize();
        totals.totalNumber = message.sos().totalnumber();
        transfer::LogTransferStart("receiving", totals.totalNumber, totals.totalSize);
        start = std::chrono::steady_clock::now();
        progress.emplace("receiving", totals, counters);
        break;
      default:
        return call.Failed(Fail("invalid empty message"));
    }
  }

  stream.CloseSend();
  if (progress) progress->Stop();
  if (Status complete = writer.Finish(); !complete) return call.Failed(complete.error());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const uint64_t number = counters.accumNumber.load();
  transfer::LogTransferDone("receiving", number, counters.accumSize.load(), elapsed);
  // Less than the totals promised is a failure, however cleanly the stream ended.
  const uint64_t size = counters.accumSize.load();
  if (progress && (number < totals.totalNumber || size < totals.totalSize)) {
    return call.Failed(
        Fail(logger::Sprint("incomplete download: received ", std::to_string(number), " of ",
                            std::to_string(totals.totalNumber), " files (", util::SizeText(size),
                            " of ", util::SizeText(totals.totalSize), ")")));
  }
  return call.Finish();
}

}  // namespace vrex::rpc
