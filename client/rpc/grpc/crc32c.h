#pragma once
// CRC-32C (Castagnoli), the checksum of the Snappy framing format. Uses the SSE4.2 crc32
// instruction when the processor has it (checked once at run time), a table otherwise.
#include <cstddef>
#include <cstdint>

namespace vrex::rpc::grpc {

// The CRC-32C of `size` bytes, continuing from `crc` (the value for the bytes before them).
uint32_t Crc32c(const void* data, size_t size, uint32_t crc = 0);

// The Snappy framing format stores checksums rotated and offset, so that a checksum of data
// that itself holds checksums stays well distributed.
inline uint32_t MaskCrc32c(uint32_t crc) {
  return ((crc >> 15) | (crc << 17)) + 0xa282ead8u;
}

namespace detail {
uint32_t Crc32cTable(const void* data, size_t size, uint32_t crc);
bool HardwareCrc32cAvailable();
// Only call when HardwareCrc32cAvailable().
uint32_t Crc32cHardware(const void* data, size_t size, uint32_t crc);
}  // namespace detail

}  // namespace vrex::rpc::grpc
