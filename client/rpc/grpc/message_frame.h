#pragma once
// gRPC's length-prefixed messages: one flag byte (1 = compressed), a 4-byte big-endian length,
// then the payload. A call's DATA bytes arrive split anywhere; the deframer puts them together.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "client/rpc/grpc/status.h"

namespace vrex::rpc::grpc {

inline constexpr size_t kMessageHeaderSize = 5;

// Writes the five header bytes at `out`.
void WriteMessageHeader(char* out, bool compressed, uint32_t length);

struct RawMessage {
  bool compressed = false;
  std::string payload;
  size_t wire_size() const { return kMessageHeaderSize + payload.size(); }
};

class MessageDeframer {
 public:
  explicit MessageDeframer(size_t max_message_size) : max_(max_message_size) {}

  // Takes the next received bytes. A non-OK status means the stream is broken (a reserved flag
  // value: Internal; a message above the size limit: ResourceExhausted); nothing more may be fed.
  RpcStatus Feed(const char* data, size_t size);

  bool HasMessage() const { return !ready_.empty(); }
  RawMessage Pop();
  // Bytes of an unfinished message are held: a stream ending here was cut short.
  bool InsideMessage() const { return header_have_ > 0; }
  // Drops everything held.
  void Clear();

 private:
  size_t max_;
  char header_[kMessageHeaderSize] = {};
  size_t header_have_ = 0;  // header bytes gathered; == 5 while the payload is being gathered
  size_t payload_want_ = 0;
  RawMessage current_;
  std::deque<RawMessage> ready_;
};

}  // namespace vrex::rpc::grpc
