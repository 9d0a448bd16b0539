#pragma once
// Service output on its way to the console: the service speaks UTF-8 and may cut its output
// anywhere, even inside a character; a code page 949 console needs whole characters converted.
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::rpc {

// The two console encodings a stored login record may name.
inline constexpr std::string_view kEncodingUTF8 = "UTF-8";
inline constexpr std::string_view kEncodingCP949 = "CP949";

// One per call: it holds back the incomplete character at the end of a message until the next
// message completes it.
class OutputConverter {
 public:
  // `encoding`: the stored console encoding. `convert` false: every message is printed exactly
  // as received and the encoding is not looked at.
  OutputConverter(std::string encoding, bool convert)
      : encoding_(std::move(encoding)), convert_(convert) {}

  // The bytes to print for one output message. "UTF-8": the message unchanged. "CP949": the
  // held-back bytes and the message, converted; an incomplete character at the end becomes the
  // new held-back bytes. Any other encoding is the internal error "invalid character encoding";
  // a character that code page 949 lacks is the converter's error.
  Result<std::string> Convert(std::string_view message);

  // What is held back now: at most one incomplete character. Bytes still held when the stream
  // ends are never printed.
  const std::string& held_back() const { return held_back_; }

 private:
  std::string encoding_;
  bool convert_;
  std::string held_back_;
};

}  // namespace vrex::rpc
