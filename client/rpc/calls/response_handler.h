#pragma once
// The service's answers on a command stream (ExecuteResponse messages), shared by every call
// that carries a command: output text, service log lines, the failure verdict and the request
// to update the client.
#include <string>

#include "client/base/result.h"
#include "client/rpc/output/output_printer.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

class ResponseHandler {
 public:
  struct Settings {
    // true: a message marked server_side_log_message becomes a warning line; false: the flag is
    // not looked at and the message is output like any other.
    bool server_logs_as_warnings = true;
    // Where the update downloads the new client from: the stored address and certificate.
    std::string address;
    std::string certificate;
  };

  ResponseHandler(Settings settings, OutputPrinter& printer)
      : settings_(std::move(settings)), printer_(printer) {}

  // One answer, by its meaning:
  //  - success false, need_to_update_client: a kNeedsUpdate error naming the service;
  //  - success false: an error whose message is msg as received (the fatal line);
  //  - success true, a service log line (see Settings): msg, as received, at warning level;
  //  - success true: msg is output, printed by the printer (its errors given back).
  // Failure and log texts are never converted and never touch the held-back output bytes.
  Status Handle(const ::protocol::ExecuteResponse& response);

 private:
  Settings settings_;
  OutputPrinter& printer_;
};

}  // namespace vrex::rpc
