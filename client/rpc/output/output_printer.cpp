#include "client/rpc/output/output_printer.h"

#include "client/platform/standard_output.h"

namespace vrex::rpc {

void OutputPrinter::SetCodePage(const std::string& encoding, bool convert) {
  platform::SetStandardOutputCodePage(convert && encoding == kEncodingCP949 ? 949 : 65001);
}

Status OutputPrinter::Print(std::string_view message) {
  Result<std::string> converted = converter_.Convert(message);
  if (!converted) return converted.error();
  std::string text = std::move(*converted);
  // Like any console program, output that can't be written is not a reason to stop the command.
  (void)platform::WriteStandardOutput(text);
  if (channel_ != nullptr) channel_->Send(std::move(text));
  return Ok();
}

}  // namespace vrex::rpc
