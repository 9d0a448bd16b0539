/*
 * Builds a block from a fixed-seed generator, so each call for a kind gives the same bytes, and
 * copies stretches of it by absolute offset. No position is kept between calls, so pieces can be
 * requested in any order and size. FillPayload needs a full block, not the empty result for an
 * unknown kind.
 */
#include "bench/transport/bench_payload.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vrex::bench {

namespace {
struct SplitMix64 {
  uint64_t state;
  uint64_t Next() {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};
}  // namespace

std::string PayloadBlock(const std::string& kind) {
  std::string block;
  if (kind == "random") {
    SplitMix64 rng{1};
    while (block.size() < kBlockSize) {
      uint64_t v = rng.Next();
      // Low byte first by shifting, so the bytes don't depend on the machine's byte order.
      for (int i = 0; i < 8; i++) block.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
  } else if (kind == "compressible") {
    const char* labels[] = {"train", "valid", "test", "holdout"};
    SplitMix64 rng{2};
    for (uint64_t i = 0; block.size() < kBlockSize; i++) {
      uint64_t r = rng.Next();
      char line[128];
      std::snprintf(line, sizeof line,
                    "%08" PRIu64 ",sample_%03" PRIu64 ",%" PRIu64 ".%04" PRIu64 ",%s\n", i,
                    r % 1000, (r >> 10) % 100, (r >> 20) % 10000, labels[(r >> 40) % 4]);
      block += line;
    }
  } else {
    return "";
  }
  // Cuts the last text line at the block's end.
  block.resize(kBlockSize);
  return block;
}

void FillPayload(const std::string& block, uint64_t offset, char* out, size_t size) {
  // Offset 65530 with size 10 copies 6 bytes from the end, then 4 from the start.
  size_t at = offset % kBlockSize;
  while (size > 0) {
    size_t n = std::min(size, kBlockSize - at);
    std::memcpy(out, block.data() + at, n);
    out += n;
    size -= n;
    at = 0;
  }
}

}  // namespace vrex::bench
