/*
 * Runs the reader over downloads that the Gzip helper builds in memory, some intact and some
 * patched or cut at known byte offsets. The tests are split by where an error must appear: a bad
 * first header has to fail in Open, while damage further on has to surface from a later Read.
 * ReadAll joins both steps, so a case can compare either the whole output or the first error.
 */
#include "client/updater/gzip_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/updater/test_gzip.h"

namespace vrex::updater {
namespace {

using testing::Gzip;
using testing::GzipHeader;

// Everything the reader gives, read in small pieces; or the first error.
Result<std::string> ReadAll(std::string_view download) {
  Result<std::unique_ptr<GzipReader>> reader = GzipReader::Open(download);
  if (!reader) return reader.error();
  std::string out;
  // Far smaller than the main test content, so one member is spread over many Read calls and the
  // running checksum has to carry across them.
  char buf[7];
  for (;;) {
    Result<size_t> n = (*reader)->Read(buf);
    if (!n) return n.error();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

std::string Content() {
  std::string s;
  // The remainders vary the lines (0, 828, 643, ...) and repeat after 1013 of them, so the text
  // compresses but is not uniform.
  for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i * 7919 % 1013) + "\n";
  return s;
}

TEST(GzipReaderTest, ReadsWhatWasCompressed) {
  const std::string content = Content();
  struct Case {
    std::string name;
    std::string download;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"plain", Gzip(content), content},
      {"empty content", Gzip(""), ""},
      {"every optional header field",
       Gzip(content, {.name = "vrex", .comment = "new", .extra = "ab", .header_crc = true}),
       content},
      {"two members", Gzip("first ") + Gzip("second"), "first second"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = ReadAll(c.download);
    ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST(GzipReaderTest, RefusesWhatIsNoGzipStreamBeforeReading) {
  const std::string good = Gzip(Content());
  std::string bad_flags = good;
  // Byte 3 holds the flags, and 0x20 lies within the reserved mask 0xe0.
  bad_flags[3] = static_cast<char>(0x20);
  std::string bad_method = good;
  bad_method[2] = 7;
  std::string bad_header_crc = Gzip("x", {.header_crc = true});
  // With no other optional field, the header checksum directly follows the 10 fixed bytes.
  bad_header_crc[10] ^= 1;
  struct Case {
    std::string name;
    std::string download;
    std::string error;
  };
  // The text case is longer than 10 bytes, so it gets past the length check and fails on the magic
  // bytes. The unfinished name keeps the 10 fixed bytes and "n", but not the terminating NUL.
  const std::vector<Case> cases = {
      {"empty", "", "gzip: unexpected end of data"},
      {"text", "#!/bin/sh\necho hello\n", "gzip: invalid header"},
      {"header cut short", good.substr(0, 6), "gzip: unexpected end of data"},
      {"reserved flag", bad_flags, "gzip: invalid header"},
      {"other method", bad_method, "gzip: invalid header"},
      {"header checksum", bad_header_crc, "gzip: invalid header"},
      {"name never ends", Gzip("x", {.name = "n"}).substr(0, 11), "gzip: unexpected end of data"},
  };
  for (const Case& c : cases) {
    Result<std::unique_ptr<GzipReader>> reader = GzipReader::Open(c.download);
    ASSERT_FALSE(reader.ok()) << c.name;
    EXPECT_EQ(reader.error().message(), c.error) << c.name;
  }
}

TEST(GzipReaderTest, DamageShowsWhileReading) {
  const std::string good = Gzip(Content());
  // The trailer is the last 8 bytes: the CRC-32 in the first four, the length in the other four.
  const size_t trailer = good.size() - 8;
  std::string bad_crc = good;
  bad_crc[trailer] ^= 1;
  std::string bad_length = good;
  bad_length[trailer + 4] ^= 1;
  std::string bad_data = good;
  bad_data[10] = static_cast<char>(0xff);  // block type 3 does not exist
  struct Case {
    std::string name;
    std::string download;
    std::string error;
  };
  // What follows a member is read as another header: the 4 bytes of "junk" are too few for one,
  // while 12 characters are enough to fail on the magic bytes.
  const std::vector<Case> cases = {
      {"wrong CRC-32 in the trailer", bad_crc, "gzip: invalid checksum"},
      {"wrong length in the trailer", bad_length, "gzip: invalid checksum"},
      {"trailer missing", good.substr(0, trailer), "gzip: unexpected end of data"},
      {"cut in the middle", good.substr(0, good.size() / 2), "gzip: unexpected end of data"},
      {"damaged data", bad_data, "gzip: corrupt data: invalid block type"},
      {"garbage after the member", good + "junk", "gzip: unexpected end of data"},
      {"garbage header after the member", good + "0123456789ab", "gzip: invalid header"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = ReadAll(c.download);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error().message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vrex::updater
