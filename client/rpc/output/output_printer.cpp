#include "client/rpc/output/output_printer.h"

#include "client/platform/standard_output.h"

namespace vrex::rpc {

void OutputPrinter::SetCodePage(const std::string& encoding, bool convert) {
  platform::SetStandardOutputCodePage(convert && encoding == kEncodingCP949 ? 949 : 65001);
}

void OutputPrinter::Print(std::string_view message) {
  std::string text = converter_.Convert(message);
  // Like any console program, output that can't be written is not a reason to stop the command.
  (void)platform::WriteStandardOutput(text);
  if (channel_ != nullptr) channel_->Send(std::move(text));
}

}  // namespace vrex::rpc
