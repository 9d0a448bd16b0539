#include "client/rpc/grpc/message_pieces.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "client/rpc/grpc/client.h"
#include "client/rpc/grpc/message_frame.h"
#include "client/rpc/grpc/snappy_frame.h"
#include "protocol/front.pb.h"

namespace vrex::rpc::grpc {
namespace {

std::string RandomBytes(size_t n) {
  std::mt19937 rng(3);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() % 7);  // compresses, so blocks differ in kind
  return s;
}

protocol::FileDataToServer Content(const std::string& name, std::string chunk) {
  protocol::FileDataToServer m;
  m.mutable_content()->set_filename(name);
  m.mutable_content()->set_filesize(chunk.size() + 5);
  m.mutable_content()->set_position(5);
  m.mutable_content()->set_chunk(std::move(chunk));
  return m;
}

// Whatever the sizes, the pieces are the message's serialization, and what goes on the wire
// decodes to it; a large chunk is read where it lies rather than copied.
TEST(MessagePieces, PiecesAreTheSerializationAndLargeChunksAreNotCopied) {
  const size_t sizes[] = {0, 1, 1000, 70000, (1u << 20) + 7, 3u << 20};
  MessagePieces pieces;  // reused, as on a sending thread
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    const protocol::FileDataToServer m = Content("dir/name.bin", RandomBytes(size));
    (void)m.ByteSizeLong();
    pieces.Serialize(m);
    std::string joined;
    bool aliased = false;
    for (std::string_view v : pieces.Views()) {
      joined.append(v);
      aliased = aliased || v.data() == m.content().chunk().data();
    }
    EXPECT_TRUE(joined == m.SerializeAsString());
    if (size >= (1u << 20)) {
      EXPECT_TRUE(aliased);
    }

    const std::string wire = EncodeMessage(m);
    ASSERT_GE(wire.size(), kMessageHeaderSize);
    std::string plain;
    ASSERT_TRUE(
        DecodeSnappyFramed(std::string_view(wire).substr(kMessageHeaderSize), plain, 64u << 20)
            .ok());
    EXPECT_TRUE(plain == m.SerializeAsString());
  }
}

// A message with no fields set serializes to nothing: no pieces, and an empty frame on the wire.
TEST(MessagePieces, AnEmptyMessageHasNoPieces) {
  const protocol::FileDataToServer empty;
  (void)empty.ByteSizeLong();
  MessagePieces pieces;
  pieces.Serialize(empty);
  EXPECT_TRUE(pieces.Views().empty());
  pieces.Serialize(Content("a", "bc"));  // reused: what came before must not show
  pieces.Serialize(empty);
  EXPECT_TRUE(pieces.Views().empty());
  const std::string wire = EncodeMessage(empty);
  ASSERT_GE(wire.size(), kMessageHeaderSize);
  std::string plain;
  ASSERT_TRUE(
      DecodeSnappyFramed(std::string_view(wire).substr(kMessageHeaderSize), plain, 1024).ok());
  EXPECT_EQ(plain, "");
}

}  // namespace
}  // namespace vrex::rpc::grpc
