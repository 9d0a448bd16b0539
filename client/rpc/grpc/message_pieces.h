#pragma once
// A message serialized in pieces: protobuf writes its small fields into buffers of ours and hands
// over large byte fields (a file's chunk) where they lie instead of copying them, so that the
// compressor reads a megabyte of file content once, from the caller's own buffer.
//
//   MessagePieces pieces;
//   pieces.Serialize(message);   // `message` must outlive the use of Views()
//   AppendSnappyFramed(pieces.Views(), out);
#include <google/protobuf/io/zero_copy_stream.h>
#include <google/protobuf/message_lite.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vrex::rpc::grpc {

class MessagePieces final : public google::protobuf::io::ZeroCopyOutputStream {
 public:
  MessagePieces() = default;

  // Serializes `message` (its cached sizes must be fresh: ByteSizeLong was called) into pieces,
  // replacing the last ones. The buffers of earlier messages are reused.
  void Serialize(const google::protobuf::MessageLite& message);
  // The message's bytes, in order.
  std::span<const std::string_view> Views() const { return pieces_; }

  // ZeroCopyOutputStream, for protobuf.
  bool Next(void** data, int* size) override;
  void BackUp(int count) override;
  int64_t ByteCount() const override { return bytes_; }
  bool WriteAliasedRaw(const void* data, int size) override;
  bool AllowsAliasing() const override { return true; }

 private:
  static constexpr size_t kBlock = 64 * 1024;

  std::vector<std::unique_ptr<char[]>> blocks_;  // our buffers, kept for the next message
  size_t block_ = 0;                             // the buffer being filled
  size_t used_ = 0;                              // bytes of it given out
  std::vector<std::string_view> pieces_;
  int64_t bytes_ = 0;
};

}  // namespace vrex::rpc::grpc
