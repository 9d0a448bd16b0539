/*
 * Writes the five-byte header in front of a gRPC message and rebuilds messages from bytes that
 * arrive in arbitrary chunks. Feed gathers a header, checks it, gathers the payload and queues the
 * finished message, which Pop hands out in arrival order. Progress lives in the members, so a
 * header or payload may span several Feed calls.
 */
#include "client/rpc/grpc/message_frame.h"

#include <algorithm>

namespace vrex::rpc::grpc {

void WriteMessageHeader(char* out, bool compressed, uint32_t length) {
  out[0] = compressed ? 1 : 0;
  out[1] = static_cast<char>((length >> 24) & 0xff);
  out[2] = static_cast<char>((length >> 16) & 0xff);
  out[3] = static_cast<char>((length >> 8) & 0xff);
  out[4] = static_cast<char>(length & 0xff);
}

RpcStatus MessageDeframer::Feed(const char* data, size_t size) {
  while (size > 0) {
    if (header_have_ < kMessageHeaderSize) {
      size_t n = std::min(size, kMessageHeaderSize - header_have_);
      std::copy(data, data + n, header_ + header_have_);
      header_have_ += n;
      data += n;
      size -= n;
      if (header_have_ < kMessageHeaderSize) break;
      auto flag = static_cast<unsigned char>(header_[0]);
      if (flag > 1) {
        return MakeStatus(
            StatusCode::kInternal,
            "grpc: received message with invalid compressed flag " + std::to_string(flag));
      }
      auto b = [&](int i) { return static_cast<size_t>(static_cast<unsigned char>(header_[i])); };
      // Going through unsigned char keeps bytes of 0x80 and up from sign-extending; length bytes
      // 00 01 02 03 give 66051.
      payload_want_ = b(1) << 24 | b(2) << 16 | b(3) << 8 | b(4);
      // Checked before the reserve below, so an announced length can't request more than max_.
      if (payload_want_ > max_) {
        return MakeStatus(StatusCode::kResourceExhausted,
                          "grpc: received message larger than max (" +
                              std::to_string(payload_want_) + " vs. " + std::to_string(max_) + ")");
      }
      current_.compressed = flag == 1;
      current_.payload.clear();
      current_.payload.reserve(payload_want_);
    }
    // An empty payload gets here with n = 0 and completes at once, even when size is already 0.
    size_t n = std::min(size, payload_want_ - current_.payload.size());
    current_.payload.append(data, n);
    data += n;
    size -= n;
    if (current_.payload.size() == payload_want_) {
      ready_.push_back(std::move(current_));
      current_ = RawMessage{};
      header_have_ = 0;
    }
  }
  return RpcStatus{};
}

void MessageDeframer::Clear() {
  ready_.clear();
  current_ = RawMessage{};
  header_have_ = 0;
}

// Needs HasMessage() to be true, since front() on an empty deque is undefined.
RawMessage MessageDeframer::Pop() {
  RawMessage m = std::move(ready_.front());
  ready_.pop_front();
  return m;
}

}  // namespace vrex::rpc::grpc
