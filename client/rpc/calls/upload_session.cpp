#include "client/rpc/calls/upload_session.h"

#include <chrono>
#include <string>
#include <utility>

#include "client/rpc/calls/call_session.h"
#include "client/rpc/transfer/progress/progress_task.h"
#include "client/rpc/transfer/progress/transfer_lines.h"
#include "client/rpc/transfer/upload/drain.h"

namespace vrex::rpc {
namespace {

// The "sending" lines around the files and the once-a-second progress between them.
class SendingProgress {
 public:
  SendingProgress(transfer::TransferTotals totals, const transfer::TransferCounters& counters)
      : counters_(counters), start_(Start(totals)), task_("sending", totals, counters) {}

  // After the last file: no progress line follows the summary.
  void Done() {
    task_.Stop();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_);
    transfer::LogTransferDone("sending", counters_.accumNumber.load(), counters_.accumSize.load(),
                              elapsed);
  }

 private:
  static std::chrono::steady_clock::time_point Start(transfer::TransferTotals totals) {
    transfer::LogTransferStart("sending", totals.totalNumber, totals.totalSize);
    return std::chrono::steady_clock::now();
  }

  const transfer::TransferCounters& counters_;
  const std::chrono::steady_clock::time_point start_;
  transfer::ProgressTask task_;
};

}  // namespace

Status Upload(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
              UploadCall upload) {
  request.set_token(authinfo::GetToken(info));
  const std::string command = request.command();
  CallSession<UploadStream> call(info);
  if (Status opened = call.Open(upload.what, upload.open); !opened) return opened;
  UploadStream& stream = call.stream();

  ::protocol::FileDataToServer message;
  *message.mutable_request() = std::move(request);
  if (Status sent = transfer::sendOrDrain(stream, message); !sent) return sent;

  // The upload's walk starts at once, reading small files ahead while the integrity pass runs:
  // nothing is sent before that pass is through.
  std::optional<TreeUpload> tree;
  if (upload.files) tree.emplace(std::move(*upload.files));
  transfer::TransferTotals totals;
  if (tree) {
    Result<transfer::TransferTotals> checked = tree->Check();
    if (!checked) return checked.error();
    totals = *checked;
  }

  message.Clear();
  message.mutable_sos()->set_totalsize(totals.totalSize);
  message.mutable_sos()->set_totalnumber(totals.totalNumber);
  if (Status sent = transfer::sendOrDrain(stream, message); !sent) return sent;

  call.Watch(command);
  transfer::TransferCounters counters;
  std::optional<SendingProgress> progress;
  if (upload.progress) progress.emplace(totals, counters);
  if (tree) {
    if (Status sent = tree->Send(stream, totals, counters); !sent) {
      return call.Failed(sent.error());
    }
  }
  if (progress) progress->Done();

  message.Clear();
  message.mutable_eos();
  if (Status sent = stream.Send(message); !sent) return call.Failed(sent.error());

  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler = call.Answers(printer, upload.server_logs_as_warnings);
  if (Status received = call.ReceiveAnswers(upload.receive_failure, handler); !received) {
    return received;
  }
  return call.Finish();
}

}  // namespace vrex::rpc
