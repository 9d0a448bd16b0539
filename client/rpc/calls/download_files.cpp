#include "client/rpc/calls/download_files.h"

#include <chrono>
#include <optional>

#include "client/logger/logger.h"
#include "client/rpc/calls/call_failure.h"
#include "client/rpc/calls/interrupt_watcher.h"
#include "client/rpc/calls/response_handler.h"
#include "client/rpc/connect.h"
#include "client/rpc/transfer/download/download_writer.h"
#include "client/rpc/transfer/download/receiving_task.h"
#include "client/rpc/transfer/progress_task.h"
#include "client/rpc/transfer/transfer_lines.h"
#include "client/util/size_text.h"

namespace vrex::rpc {

void DownloadFiles(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                   const std::string& localPath, bool force) {
  request.set_token(authinfo::GetToken(info));
  const std::string address = authinfo::GetServerAddress(info);
  const std::string certificate = authinfo::GetCertificate(info);
  Client client = newClient(address, certificate);

  Result<DownloadStream> opened = client.front.DownloadFiles();
  if (!opened) FailCallOpening(opened.error(), address, "could not execute download files");
  DownloadStream stream = std::move(*opened);
  if (Status sent = stream.Send(request); !sent) logger::Fatal(sent.error());

  InterruptWatcher watcher(request.command(), [stream]() mutable { stream.CloseSend(); });
  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler(
      {.server_logs_as_warnings = false, .address = address, .certificate = certificate}, printer,
      [&] {
        stream.Cancel();
        client.connection.Close();
      });

  transfer::TransferTotals totals;
  transfer::TransferCounters counters;
  transfer::DownloadWriter writer(localPath, force, counters, totals);
  std::optional<transfer::ProgressTask> progress;
  // Without totals there is no progress task and no start time of its own; the summary then
  // counts from the request.
  auto start = std::chrono::steady_clock::now();
  transfer::ReceivingTask receiving(
      [stream](::protocol::FileDataToClient& m) mutable { return stream.ReceiveInto(m); });

  for (;;) {
    const transfer::MsgAndErr& record = receiving.Next();
    if (record.End) break;
    if (record.Err) logger::Fatal("file download failed: ", *record.Err);
    const ::protocol::FileDataToClient& message = record.Msg;
    switch (message.var_case()) {
      case ::protocol::FileDataToClient::kResponse:
        handler.Handle(message.response());
        break;
      case ::protocol::FileDataToClient::kSos:
        // One set of totals per download: a second would mean a second progress report.
        if (progress) logger::Fatal("invalid stream message sequence");
        totals.totalSize = message.sos().totalsize();
        totals.totalNumber = message.sos().totalnumber();
        transfer::LogTransferStart("receiving", totals.totalNumber, totals.totalSize);
        start = std::chrono::steady_clock::now();
        progress.emplace("receiving", totals, counters);
        break;
      case ::protocol::FileDataToClient::kContent:
        if (Status s = writer.Content(message.content()); !s) logger::Fatal(s.error());
        break;
      default:
        logger::Fatal("invalid empty message");
    }
  }

  stream.CloseSend();
  if (progress) progress->Stop();
  if (Status complete = writer.Finish(); !complete) logger::Fatal(complete.error());
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  const uint64_t number = counters.accumNumber.load();
  transfer::LogTransferDone("receiving", number, counters.accumSize.load(), elapsed);
  // Less than the totals promised is a failure, however cleanly the stream ended.
  const uint64_t size = counters.accumSize.load();
  if (progress && (number < totals.totalNumber || size < totals.totalSize)) {
    logger::Fatal("incomplete download: received ", std::to_string(number), " of ",
                  std::to_string(totals.totalNumber), " files (", util::SizeText(size), " of ",
                  util::SizeText(totals.totalSize), ")");
  }

  watcher.Finish();
  stream.Cancel();
  client.connection.Close();
}

}  // namespace vrex::rpc
