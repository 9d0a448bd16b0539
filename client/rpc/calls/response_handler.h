#pragma once
// The service's answers on a command stream (ExecuteResponse messages), shared by every call
// that carries a command: output text, service log lines, the failure verdict and the request
// to update the client.
#include <functional>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/logger/logger.h"
#include "client/rpc/output/output_printer.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

class ResponseHandler {
 public:
  struct Settings {
    // true: a message marked server_side_log_message becomes a warning line; false: the flag is
    // not looked at and the message is output like any other.
    bool server_logs_as_warnings = true;
    // Where the self-update downloads the new client from: the stored address and certificate.
    std::string address;
    std::string certificate;
  };

  // `give_up_call` cancels the caller's call and closes its connection; it runs just before the
  // self-update takes over.
  ResponseHandler(Settings settings, OutputPrinter& printer, std::function<void()> give_up_call)
      : settings_(std::move(settings)), printer_(printer), give_up_call_(std::move(give_up_call)) {}

  // One answer, by its meaning:
  //  - success false, need_to_update_client: gives up the call and hands over to
  //    selfUpdateAndRetry (never returns);
  //  - success false: msg, as received, is the fatal log line (exit status 1);
  //  - success true, a service log line (see Settings): msg, as received, at warning level;
  //  - success true: msg is output, printed by the printer.
  // Failure and log texts are never converted and never touch the held-back output bytes.
  void Handle(const ::protocol::ExecuteResponse& response);

 private:
  Settings settings_;
  OutputPrinter& printer_;
  std::function<void()> give_up_call_;
};

// Receives and handles answers until the service ends the stream normally. Any other end of the
// stream is fatal: `receive_failure` ("execute interactive failed:"), a blank and the error.
template <class Stream>
void ReceiveResponses(Stream& stream, std::string_view receive_failure, ResponseHandler& handler) {
  ::protocol::ExecuteResponse response;
  for (;;) {
    Result<bool> received = stream.ReceiveInto(response);
    if (!received) logger::Fatal(receive_failure, " ", received.error());
    if (!*received) return;
    handler.Handle(response);
  }
}

}  // namespace vrex::rpc
