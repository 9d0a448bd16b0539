/*
 * Checks the header's byte layout and the deframer's reassembly, progress tracking and refusals.
 * Framed builds the input with the real header writer, so one test pins that layout against
 * literal bytes and the others can rely on it.
 */
#include "client/rpc/grpc/message_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrex::rpc::grpc {
namespace {

std::string Framed(bool compressed, const std::string& payload) {
  std::string out(kMessageHeaderSize, '\0');
  WriteMessageHeader(out.data(), compressed, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

TEST(MessageFrame, HeaderIsFlagAndBigEndianLength) {
  // The explicit length 5 keeps the literal's embedded zero byte, which would otherwise end the
  // string after its first byte.
  EXPECT_EQ(Framed(true, std::string(0x010203, 'x')).substr(0, 5),
            std::string("\x01\x00\x01\x02\x03", 5));
  EXPECT_EQ(Framed(false, "").substr(0, 5), std::string(5, '\0'));
}

TEST(MessageFrame, ReassemblesMessagesSplitAtEveryByte) {
  std::string stream =
      Framed(true, "first") + Framed(false, "") + Framed(false, std::string(300, 'z'));
  // The stream is 10 + 5 + 305 = 320 bytes; cuts 0 and 320 also cover an empty Feed, and the
  // others split headers and payloads.
  for (size_t cut = 0; cut <= stream.size(); cut++) {
    MessageDeframer d(1000);
    ASSERT_TRUE(d.Feed(stream.data(), cut).ok());
    ASSERT_TRUE(d.Feed(stream.data() + cut, stream.size() - cut).ok());
    std::vector<RawMessage> got;
    while (d.HasMessage()) got.push_back(d.Pop());
    ASSERT_EQ(got.size(), 3u) << cut;
    EXPECT_TRUE(got[0].compressed);
    EXPECT_EQ(got[0].payload, "first");
    EXPECT_FALSE(got[1].compressed);
    EXPECT_EQ(got[1].payload, "");
    EXPECT_EQ(got[2].payload, std::string(300, 'z'));
    EXPECT_FALSE(d.InsideMessage());
  }
}

TEST(MessageFrame, TracksAnUnfinishedMessage) {
  MessageDeframer d(100);
  std::string m = Framed(false, "abc");
  // Two of eight bytes leave the header incomplete, which already counts as inside a message.
  ASSERT_TRUE(d.Feed(m.data(), 2).ok());
  EXPECT_TRUE(d.InsideMessage());
  ASSERT_TRUE(d.Feed(m.data() + 2, m.size() - 2).ok());
  EXPECT_FALSE(d.InsideMessage());
  EXPECT_TRUE(d.HasMessage());
}

TEST(MessageFrame, RefusesReservedFlagsAndOversizeMessages) {
  MessageDeframer d(10);
  std::string bad_flag = "\x02" + std::string(4, '\0');
  EXPECT_EQ(d.Feed(bad_flag.data(), bad_flag.size()).code, StatusCode::kInternal);

  MessageDeframer small(10);
  std::string big = Framed(false, std::string(11, 'a'));
  // Only the header is fed: a length of 11 against a limit of 10 is refused before any payload
  // arrives.
  EXPECT_EQ(small.Feed(big.data(), 5).code, StatusCode::kResourceExhausted);

  MessageDeframer exact(10);
  std::string fits = Framed(false, std::string(10, 'a'));
  EXPECT_TRUE(exact.Feed(fits.data(), fits.size()).ok());
}

}  // namespace
}  // namespace vrex::rpc::grpc
