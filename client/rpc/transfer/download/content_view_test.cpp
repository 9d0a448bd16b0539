/*
 * Checks the hand-written reader against protobuf's parser: whether each message is read, and if
 * so, that its fields equal the parsed ones. Protobuf serializes the ordinary messages; the
 * unusual ones, such as reversed fields, are put together byte by byte. For messages that must be
 * turned down, only that is checked.
 */
#include "client/rpc/transfer/download/content_view.h"

#include <gtest/gtest.h>

#include <string>

namespace vrex::rpc::transfer {
namespace {

using Message = ::protocol::FileDataToClient;

Message Continuation(uint64_t position, const std::string& chunk) {
  Message m;
  m.mutable_content()->set_position(position);
  m.mutable_content()->set_chunk(chunk);
  return m;
}

// Builds one field in wire form: key, a length for type 2, then the body. Field(4, 2, "chunk")
// gives 0x22, 0x05 and the five letters. `number` must stay below 16 for the key to fit one byte.
std::string Field(int number, int type, const std::string& body) {
  std::string out(1, static_cast<char>(number << 3 | type));
  if (type == 2) out += static_cast<char>(body.size());  // lengths below 128 here
  return out + body;
}

// Read without protobuf, a continuation gives the fields protobuf gives; anything else is left
// to protobuf, whatever protobuf then makes of it.
TEST(ContentViewTest, ReadsOnlyPlainContinuationsAndAgreesWithProtobuf) {
  Message header;
  header.mutable_content()->set_filename("a/b");
  header.mutable_content()->set_filesize(3);
  header.mutable_content()->set_chunk("abc");
  Message sos;
  sos.mutable_sos()->set_totalsize(5);
  const std::string plain = Continuation(1 << 20, "chunk").SerializeAsString();
  // Seven bits per byte, lowest first, the high bit meaning that more follow: 0x40 << 14 is 1 <<
  // 20.
  const std::string position = Field(3, 0, "\x80\x80\x40");  // 1 MiB
  const std::string chunk = Field(4, 2, "chunk");

  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  // Zero bytes are written as std::string(1, '\0') because the literal "\0" would convert to an
  // empty string.
  const Case cases[] = {
      {"a continuation", plain, true},
      {"its fields the other way round", Field(3, 2, chunk + position), true},
      {"the largest position", Continuation(UINT64_MAX, "x").SerializeAsString(), true},
      {"a position of 0 spelled out", Field(3, 2, Field(3, 0, std::string(1, '\0')) + chunk), true},
      {"a file's first piece", header.SerializeAsString(), false},
      {"the totals", sos.SerializeAsString(), false},
      {"no chunk", Field(3, 2, position), false},
      {"no position", Field(3, 2, chunk), false},
      {"a chunk twice", Field(3, 2, position + chunk + chunk), false},
      {"an unknown field", Field(3, 2, position + chunk + Field(9, 0, "\x01")), false},
      {"a size of 0 spelled out", Field(3, 2, position + chunk + Field(2, 0, std::string(1, '\0'))),
       false},
      {"the content twice", plain + plain, false},
      {"a cut chunk", plain.substr(0, plain.size() - 1), false},
      {"an overlong varint", Field(3, 2, Field(3, 0, std::string(10, '\xff') + "\x01") + chunk),
       false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ContentView> view = ReadContinuation(c.bytes);
    // A mismatch here leaves the whole test, so later cases don't run.
    ASSERT_EQ(view.has_value(), c.read);
    if (!view) continue;
    Message parsed;
    ASSERT_TRUE(parsed.ParseFromString(c.bytes));
    ASSERT_TRUE(parsed.has_content());
    EXPECT_EQ(view->filename, parsed.content().filename());
    EXPECT_EQ(view->filesize, parsed.content().filesize());
    EXPECT_EQ(view->position, parsed.content().position());
    EXPECT_EQ(view->chunk, parsed.content().chunk());
    // Seen where it lies, not copied.
    EXPECT_GE(view->chunk.data(), c.bytes.data());
    // With the check above, this places the entire chunk inside `c.bytes`.
    EXPECT_LE(view->chunk.data() + view->chunk.size(), c.bytes.data() + c.bytes.size());
  }
}

}  // namespace
}  // namespace vrex::rpc::transfer
