/*
 * Converts each message only after joining it to the tail kept from the call before, so calls must
 * follow stream order.
 */
#include "client/rpc/output/output_converter.h"

#include "client/characterencoding/characterencoding.h"

namespace vrex::rpc {

Result<std::string> OutputConverter::Convert(std::string_view message) {
  if (!convert_ || encoding_ == kEncodingUTF8) return std::string(message);
  if (encoding_ != kEncodingCP949) return InternalFail("invalid character encoding");
  if (!held_back_.empty()) {
    held_back_.append(message);
    message = held_back_;
  }
  Result<characterencoding::PartialConversion> part = characterencoding::UTF8ToCP949(message);
  if (!part) return part.error();
  // Replaces the joined text that `message` may still view, so it comes after the conversion.
  held_back_ = std::move(part->rest);
  return std::move(part->converted);
}

}  // namespace vrex::rpc
