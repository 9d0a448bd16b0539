/*
 * Checks the framed encoder and decoder by round trips, by streams assembled by hand and by a
 * stream another library produced. The helpers build and parse chunk headers themselves, so types
 * and lengths are not judged through the code under test. Hand-made data chunks do share the
 * encoder's CRC functions, which leaves golang.sz as the outside check on checksums. Broken
 * streams are matched by exact message, to show that the intended fault was reported.
 */
#include "client/rpc/grpc/snappy_frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "client/rpc/grpc/crc32c.h"

namespace vrex::rpc::grpc {
namespace {

// The length is given because the literal holds zero bytes: without it the string would end after
// the first two.
const std::string kIdentifier("\xff\x06\x00\x00sNaPpY", 10);

std::string RandomBytes(size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// The number varies with the length so far, so the text is not one repeated line, yet it still
// compresses well enough to be sent compressed.
std::string Text(size_t n) {
  std::string s;
  while (s.size() < n)
    s += "the quick brown fox jumps over the lazy dog " + std::to_string(s.size() % 97);
  s.resize(n);
  return s;
}

// The length is written low byte first and covers the checksum too: a stored block of 65537 bytes
// has a body of 65541, written 05 00 01.
std::string Chunk(unsigned char type, const std::string& body) {
  std::string c;
  c.push_back(static_cast<char>(type));
  c.push_back(static_cast<char>(body.size() & 0xff));
  c.push_back(static_cast<char>((body.size() >> 8) & 0xff));
  c.push_back(static_cast<char>((body.size() >> 16) & 0xff));
  return c + body;
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// An uncompressed data chunk carrying `data` with its masked checksum.
std::string Stored(const std::string& data) {
  return Chunk(0x01, Le32(MaskCrc32c(Crc32c(data.data(), data.size()))) + data);
}

struct ChunkInfo {
  unsigned char type;
  size_t length;
};

// Steps from header to header and takes the lengths as read: a chunk cut short at the end is still
// listed, and fewer than four trailing bytes are ignored.
std::vector<ChunkInfo> Chunks(const std::string& framed) {
  std::vector<ChunkInfo> out;
  for (size_t p = 0; p + 4 <= framed.size();) {
    auto b = [&](size_t i) {
      return static_cast<size_t>(static_cast<unsigned char>(framed[p + i]));
    };
    size_t len = b(1) | b(2) << 8 | b(3) << 16;
    out.push_back({static_cast<unsigned char>(framed[p]), len});
    p += 4 + len;
  }
  return out;
}

// A failed decode marks the test as failed without stopping it; the caller gets the content of the
// chunks before the bad one.
std::string Decode(const std::string& framed, size_t max = 1 << 24) {
  std::string out;
  Status s = DecodeSnappyFramed(framed, out, max);
  EXPECT_TRUE(s.ok()) << s.error().message();
  return out;
}

TEST(SnappyFrame, RoundTripsAndSplitsIntoBlocksOfAtMost64KiB) {
  struct Case {
    std::string name;
    std::string data;
    size_t blocks;
    unsigned char type;  // of every data chunk
  };
  // 200 KiB is three blocks of 65536 bytes and one of 8192, hence 4. One byte grows when
  // compressed, so it is stored. Text before random data passes the sample, but the 61440 random
  // bytes alone exceed the 57344 that a full block's compressed size must stay below.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"one byte", "x", 1, 0x01},
      {"text, exactly one block", Text(65536), 1, 0x00},
      {"text, just over one block", Text(65536 + 1000), 2, 0x00},
      {"text, 200 KiB", Text(200 << 10), 4, 0x00},
      {"random, 200 KiB", RandomBytes(200 << 10), 4, 0x01},
      // The first 4 KiB decide for their block.
      {"random 4 KiB, then text", RandomBytes(4096) + Text(61440), 1, 0x01},
      {"text 4 KiB, then random", Text(4096) + RandomBytes(61440), 1, 0x01},
      {"text 4 KiB, then more text", Text(4096) + Text(61440), 1, 0x00},
  };
  for (const Case& c : cases) {
    std::string framed;
    AppendSnappyFramed(c.data, framed);
    ASSERT_EQ(framed.substr(0, 10), kIdentifier) << c.name;
    std::vector<ChunkInfo> chunks = Chunks(framed);
    // One more than the data chunks, for the identifier chunk in front; the loop below starts at 1
    // to pass over it.
    ASSERT_EQ(chunks.size(), c.blocks + 1) << c.name;
    for (size_t i = 1; i < chunks.size(); i++) {
      EXPECT_EQ(chunks[i].type, c.type) << c.name << " chunk " << i;
      EXPECT_LE(chunks[i].length, 4 + 65536u) << c.name;
    }
    EXPECT_EQ(Decode(framed), c.data) << c.name;
    EXPECT_EQ(SnappyFramedContentSize(framed), c.data.size()) << c.name;
  }
}

TEST(SnappyFrame, AppendsAfterExistingBytes) {
  std::string out = "hdr";
  AppendSnappyFramed("payload", out);
  EXPECT_EQ(out.substr(0, 3), "hdr");
  EXPECT_EQ(Decode(out.substr(3)), "payload");
}

TEST(SnappyFrame, DecodesEveryConformingChunkKind) {
  std::string compressed;
  AppendSnappyFramed(Text(1000), compressed);
  // substr(10) drops the encoder's own identifier, so the repeated one comes from kIdentifier just
  // before it.
  std::string stream = kIdentifier + Chunk(0xfe, std::string(5, '\0')) + Stored("ab") +
                       Chunk(0x80, "skip me") + Chunk(0xfd, "") + kIdentifier +
                       compressed.substr(10) + Stored("");
  EXPECT_EQ(Decode(stream), "ab" + Text(1000));
  EXPECT_EQ(SnappyFramedContentSize(stream), 1002u);
  EXPECT_EQ(Decode(""), "");
  EXPECT_EQ(Decode(kIdentifier), "");
}

// One content framed by the Go service's library and by this encoder (tests/fake_front/wire
// has the other half of the check): neither side is judged by its own helpers only.
std::string SnappyDataPath(const std::string& name) {
  return std::string(VREX_SNAPPY_TESTDATA) + "/" + name;
}

std::string SnappyData(const std::string& name) {
  std::ifstream in(SnappyDataPath(name), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  // Reading through rdbuf() leaves the state of `in` alone, so good() still tells whether the file
  // could be opened.
  EXPECT_TRUE(in.good()) << "cannot read " << name;
  return content.str();
}

// The type and masked checksum of every data chunk: what the uncompressed blocks alone decide.
std::vector<std::string> DataChunkTypesAndChecksums(const std::string& framed) {
  // Compressed bytes are left out because two encoders may choose different matches for the same
  // block. Each entry is five bytes: the type, then the checksum that follows the header.
  std::vector<std::string> out;
  size_t p = 0;
  for (const ChunkInfo& c : Chunks(framed)) {
    if (c.type <= 0x01) out.push_back(framed.substr(p, 1) + framed.substr(p + 4, 4));
    p += 4 + c.length;
  }
  return out;
}

TEST(SnappyFrame, AgreesWithTheGoLibrarysFraming) {
  const std::string plain = SnappyData("plain.bin");
  const std::string theirs = SnappyData("golang.sz");
  // This makes one full block and one of 4000 bytes, which this encoder stores only if it
  // compresses to 3500 bytes or more.
  ASSERT_EQ(plain.size(), 65536u + 4000u);
  // Comparing inside EXPECT_TRUE keeps a failure from printing two binary strings of nearly 70 KB.
  EXPECT_TRUE(Decode(theirs) == plain) << "golang.sz does not decode to plain.bin";

  std::string ours;
  AppendSnappyFramed(plain, ours);
  // A compressed text block, then a stored one.
  const std::vector<std::string> expected = DataChunkTypesAndChecksums(theirs);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[0][0], '\x00');
  EXPECT_EQ(expected[1][0], '\x01');
  EXPECT_EQ(ours.substr(0, 10), theirs.substr(0, 10));
  EXPECT_EQ(DataChunkTypesAndChecksums(ours), expected);

  // client.sz is this encoder's stream that the Go side decodes: it must stay what we send.
  if (std::getenv("VREX_WRITE_TESTDATA") != nullptr) {
    // The unnamed stream is closed at the end of this statement, so the file is written out before
    // it is read back below.
    std::ofstream(SnappyDataPath("client.sz"), std::ios::binary) << ours;
  }
  EXPECT_TRUE(ours == SnappyData("client.sz"))
      << "the encoding changed: rewrite client.sz (VREX_WRITE_TESTDATA=1) and run "
         "fake_front_wire_go";
}

TEST(SnappyFrame, RefusesBrokenStreams) {
  std::string good = kIdentifier + Stored("hello");
  std::string bad_crc = good;
  // Byte 14 is the first checksum byte, after 10 identifier bytes and a 4-byte chunk header.
  bad_crc[14] ^= 1;
  std::string bad_body;
  {
    std::string body = "\x05\x00garbage";  // claims 5 bytes, then an invalid element
    bad_body = kIdentifier + Chunk(0x00, Le32(0) + body);
  }
  struct Case {
    std::string name;
    std::string stream;
    size_t max;
    std::string error;
  };
  const std::string corrupt = "corrupt snappy stream: ";
  const Case cases[] = {
      {"data before the identifier", Stored("hello"), 100,
       corrupt + "data before the stream identifier"},
      {"bad identifier", std::string("\xff\x06\x00\x00sNaPpZ", 10) + Stored("x"), 100,
       corrupt + "bad stream identifier"},
      {"truncated header", kIdentifier + "\x01\x05", 100, corrupt + "truncated chunk header"},
      {"truncated chunk", good.substr(0, good.size() - 1), 100, corrupt + "truncated chunk"},
      {"checksum mismatch", bad_crc, 100, corrupt + "checksum mismatch"},
      {"corrupt compressed block", bad_body, 100, corrupt + "bad compressed block"},
      {"reserved unskippable chunk", kIdentifier + Chunk(0x02, "x"), 100,
       corrupt + "reserved unskippable chunk"},
      {"stored block over 64 KiB", kIdentifier + Stored(std::string(65537, 'a')), 1 << 20,
       corrupt + "block too large"},
      {"chunk shorter than its checksum", kIdentifier + Chunk(0x01, "abc"), 100,
       corrupt + "chunk too short"},
      {"more than the limit", good + Stored("world"), 9,
       "decompressed message larger than 9 bytes"},
  };
  for (const Case& c : cases) {
    std::string out;
    Status s = DecodeSnappyFramed(c.stream, out, c.max);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error().message(), c.error) << c.name;
  }
  // 5 + 5 bytes reach the limit of 10 without passing it; with 9, the second chunk is refused
  // before it is appended.
  std::string out;
  EXPECT_TRUE(DecodeSnappyFramed(good + Stored("world"), out, 10).ok()) << "exactly the limit";
}

}  // namespace
}  // namespace vrex::rpc::grpc
