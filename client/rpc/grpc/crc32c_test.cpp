/*
 * Checks the checksum code against fixed expected values and its two paths against each other. The
 * table serves as the reference: it has to give the fixed values, and the instruction path has to
 * match it on pseudo-random data, both in one piece and continued from a first part.
 */
#include "client/rpc/grpc/crc32c.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vrex::rpc::grpc {
namespace {

std::string Pattern(size_t n, int (*byte)(size_t)) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(byte(i));
  return s;
}

TEST(Crc32c, KnownVectors) {
  struct Case {
    std::string name;
    std::string data;
    uint32_t crc;
  };
  const Case cases[] = {
      {"empty", "", 0x00000000},
      {"digits", "123456789", 0xE3069283},
      {"32 zeros", std::string(32, '\0'), 0x8A9136AA},
      {"32 ones", std::string(32, '\xff'), 0x62A8AB43},
      {"ascending", Pattern(32, [](size_t i) { return static_cast<int>(i); }), 0x46DD794E},
      {"descending", Pattern(32, [](size_t i) { return static_cast<int>(31 - i); }), 0x113FDB5C},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Crc32c(c.data.data(), c.data.size()), c.crc) << c.name;
    // Crc32c() takes whichever path the processor allows, so the table is also called directly to
    // be covered on every machine.
    EXPECT_EQ(detail::Crc32cTable(c.data.data(), c.data.size(), 0), c.crc) << c.name;
  }
}

// The instruction path interleaves three streams over long inputs and stitches them together;
// every length class must agree with the table, also when a checksum is continued.
TEST(Crc32c, HardwarePathMatchesTableAtEveryLengthClass) {
  if (!detail::HardwareCrc32cAvailable()) GTEST_SKIP() << "no SSE4.2 on this processor";
  std::mt19937 rng(7);
  std::string data(3 * 8192 * 3 + 777, '\0');
  for (auto& c : data) c = static_cast<char>(rng());
  // Several lengths sit on both sides of 3 * 256 = 768 and 3 * 8192 = 24576, where the interleaved
  // loops begin to run.
  for (size_t n :
       std::initializer_list<size_t>{0, 1, 7, 8, 9, 255, 256, 767, 768, 769, 3 * 256 + 13, 24575,
                                     24576, 24577, 3 * 8192 * 2 + 5, data.size()}) {
    uint32_t table = detail::Crc32cTable(data.data(), n, 0);
    EXPECT_EQ(detail::Crc32cHardware(data.data(), n, 0), table) << n;
    size_t half = n / 3;
    uint32_t first = detail::Crc32cHardware(data.data(), half, 0);
    EXPECT_EQ(detail::Crc32cHardware(data.data() + half, n - half, first), table) << n;
  }
}

}  // namespace
}  // namespace vrex::rpc::grpc
