// The Snappy frame decoder on arbitrary bytes (and the size it announces up front); and, for
// inputs starting with 'E', the encoder: whatever it writes must decode to the input again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/rpc/grpc/snappy_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!input.empty() && input[0] == 'E') {
    std::string framed;
    vrex::rpc::grpc::AppendSnappyFramed(input.substr(1), framed);
    std::string back;
    if (!vrex::rpc::grpc::DecodeSnappyFramed(framed, back, size) || back != input.substr(1)) {
      std::abort();
    }
    return 0;
  }
  std::string out;
  const bool decoded = vrex::rpc::grpc::DecodeSnappyFramed(input, out, 1 << 20).ok();
  if (out.size() > (1 << 20)) std::abort();
  // The room made up front for a stream is what it decodes to.
  if (decoded && vrex::rpc::grpc::SnappyFramedContentSize(input) != out.size()) std::abort();
  return 0;
}
