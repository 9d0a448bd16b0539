#include "client/rpc/output/output_converter.h"

#include "client/characterencoding/characterencoding.h"

namespace vrex::rpc {

Result<std::string> OutputConverter::Convert(std::string_view message) {
  if (!convert_ || encoding_ == kEncodingUTF8) return std::string(message);
  if (encoding_ != kEncodingCP949) return InternalFail("invalid character encoding");
  characterencoding::PartialConversion part;
  if (held_back_.empty()) {
    part = characterencoding::UTF8ToCP949(message);
  } else {
    held_back_.append(message);
    part = characterencoding::UTF8ToCP949(held_back_);
  }
  held_back_ = std::move(part.rest);
  return std::move(part.converted);
}

}  // namespace vrex::rpc
