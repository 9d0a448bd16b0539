#pragma once
// The benchmark payload, byte for byte the reference client's (tests/fake_front/benchdata): an
// endless repetition of one 64 KiB block, compressible text lines or random bytes.
#include <cstdint>
#include <string>

namespace vrex::bench {

inline constexpr size_t kBlockSize = 65536;

// The block of a kind ("compressible" or "random"); empty for an unknown kind.
std::string PayloadBlock(const std::string& kind);

// Writes the payload's bytes from `offset` on into out[0..size).
void FillPayload(const std::string& block, uint64_t offset, char* out, size_t size);

}  // namespace vrex::bench
