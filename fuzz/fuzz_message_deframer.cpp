// gRPC message de-framing of a DATA byte stream cut into pieces of a fuzzed size, with each
// compressed message's body run through the Snappy frame decoder, as a call's receive path does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/rpc/grpc/message_frame.h"
#include "client/rpc/grpc/snappy_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = static_cast<size_t>(data[0]) + 1;
  const size_t limit = 64 << 10;
  vrex::rpc::grpc::MessageDeframer deframer(limit);
  const char* p = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  while (left > 0) {
    size_t n = left < piece ? left : piece;
    if (!deframer.Feed(p, n).ok()) break;
    p += n;
    left -= n;
    while (deframer.HasMessage()) {
      vrex::rpc::grpc::RawMessage m = deframer.Pop();
      if (m.payload.size() > limit) std::abort();
      if (m.compressed) {
        std::string plain;
        (void)vrex::rpc::grpc::DecodeSnappyFramed(m.payload, plain, limit);
      }
    }
  }
  return 0;
}
