/*
 * Computes CRC-32C checksums in two interchangeable ways: a table walk that takes eight bytes per
 * step, and the SSE4.2 crc32 instruction run as three parallel streams. Crc32c() chooses between
 * them by a processor check whose result is kept after the first call. Both invert the checksum on
 * entry and again on return, so a result can be passed back in to continue over the next bytes.
 * The look-up tables are built on first use and only read afterwards.
 */
#include "client/rpc/grpc/crc32c.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <nmmintrin.h>
#define VREX_CRC_HW 1
#define VREX_TARGET_SSE42 __attribute__((target("sse4.2")))
#elif defined(_M_X64) && defined(_MSC_VER)
#include <intrin.h>
#include <nmmintrin.h>
#define VREX_CRC_HW 1
#define VREX_TARGET_SSE42
#endif

namespace vrex::rpc::grpc {

namespace {

constexpr uint32_t kPoly = 0x82f63b78;  // CRC-32C, bit-reversed

// Byte-at-a-time tables, eight of them for eight bytes per step ("slicing by 8").
struct Tables {
  uint32_t t[8][256];
  Tables() {
    for (uint32_t n = 0; n < 256; n++) {
      uint32_t c = n;
      for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
      t[0][n] = c;
    }
    // t[k][n] is the register after byte n followed by k zero bytes, so each table comes from the
    // one before by pushing one more zero byte through t[0].
    for (uint32_t n = 0; n < 256; n++) {
      for (int k = 1; k < 8; k++) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
    }
  }
};

const Tables& SoftwareTables() {
  static const Tables tables;
  return tables;
}

#ifdef VREX_CRC_HW

// Combining three interleaved streams: the CRC register of A followed by `len` zero bytes is a
// linear function of A's register, applied with four table look-ups.
using Matrix = std::array<uint32_t, 32>;

// Matrix times vector over GF(2): bit i of v selects column m[i], and the selected columns are
// XORed. For v = 5 the result is m[0] ^ m[2].
uint32_t Times(const Matrix& m, uint32_t v) {
  uint32_t sum = 0;
  for (int i = 0; v != 0; i++, v >>= 1) {
    if (v & 1) sum ^= m[i];
  }
  return sum;
}

// The product applies b first, then a.
Matrix Compose(const Matrix& a, const Matrix& b) {
  Matrix out{};
  for (int i = 0; i < 32; i++) out[i] = Times(a, b[i]);
  return out;
}

struct ShiftTable {
  uint32_t t[4][256];
  explicit ShiftTable(size_t len) {
    Matrix bit{};  // one zero bit
    bit[0] = kPoly;
    for (int i = 1; i < 32; i++) bit[i] = 1u << (i - 1);
    Matrix byte = Compose(bit, bit);
    byte = Compose(byte, byte);
    byte = Compose(byte, byte);  // eight bits
    Matrix op{};
    for (int i = 0; i < 32; i++) op[i] = 1u << i;  // identity
    // Square and multiply: base stands for 1, 2, 4, ... zero bytes, and each set bit of len adds
    // its power to op. For len = 256 only the ninth pass changes op.
    for (Matrix base = byte; len != 0; len >>= 1, base = Compose(base, base)) {
      if (len & 1) op = Compose(base, op);
    }
    for (int k = 0; k < 4; k++) {
      for (uint32_t b = 0; b < 256; b++) t[k][b] = Times(op, b << (8 * k));
    }
  }
  uint32_t Shift(uint32_t crc) const {
    return t[0][crc & 0xff] ^ t[1][(crc >> 8) & 0xff] ^ t[2][(crc >> 16) & 0xff] ^ t[3][crc >> 24];
  }
};

constexpr size_t kLong = 8192;
constexpr size_t kShort = 256;

const ShiftTable& LongShift() {
  static const ShiftTable table(kLong);
  return table;
}
const ShiftTable& ShortShift() {
  static const ShiftTable table(kShort);
  return table;
}

inline uint64_t Load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Three independent crc32 chains over neighbouring blocks keep the instruction's pipeline full.
VREX_TARGET_SSE42 uint64_t ThreeWay(const unsigned char*& p, size_t& n, uint64_t crc0, size_t block,
                                    const ShiftTable& shift) {
  // `block` must be a multiple of 8 and the very length that `shift` was built for.
  while (n >= 3 * block) {
    uint64_t crc1 = 0, crc2 = 0;
    const unsigned char* end = p + block;
    do {
      crc0 = _mm_crc32_u64(crc0, Load64(p));
      crc1 = _mm_crc32_u64(crc1, Load64(p + block));
      crc2 = _mm_crc32_u64(crc2, Load64(p + 2 * block));
      p += 8;
    } while (p < end);
    // The register is linear in its start value: crc0 moved on by one block of zeros, XORed with
    // crc1, is the register over both blocks. The next line adds the third block the same way.
    crc0 = shift.Shift(static_cast<uint32_t>(crc0)) ^ crc1;
    crc0 = shift.Shift(static_cast<uint32_t>(crc0)) ^ crc2;
    p += 2 * block;
    n -= 3 * block;
  }
  return crc0;
}

#endif  // VREX_CRC_HW

bool DetectHardware() {
#if defined(VREX_CRC_HW) && (defined(__GNUC__) || defined(__clang__))
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  return (c & bit_SSE4_2) != 0;
#elif defined(VREX_CRC_HW)
  int info[4];
  __cpuid(info, 1);
  return (info[2] & (1 << 20)) != 0;
#else
  return false;
#endif
}

}  // namespace

namespace detail {

uint32_t Crc32cTable(const void* data, size_t size, uint32_t crc) {
  const auto& t = SoftwareTables().t;
  auto p = static_cast<const unsigned char*>(data);
  uint32_t c = ~crc;
  while (size >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;  // little-endian load: the tables assume it
    // The first byte has seven more after it in this step, hence t[7]; the last has none, hence
    // t[0]. Only lo takes in the register, which is four bytes wide.
    c = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
        t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
    p += 8;
    size -= 8;
  }
  while (size-- > 0) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xff];
  return ~c;
}

bool HardwareCrc32cAvailable() {
  static const bool available = DetectHardware();
  return available;
}

#ifdef VREX_CRC_HW
VREX_TARGET_SSE42 uint32_t Crc32cHardware(const void* data, size_t size, uint32_t crc) {
  auto p = static_cast<const unsigned char*>(data);
  uint64_t c = static_cast<uint32_t>(~crc);
  // Long blocks first, then short ones on the remainder. Of 74,505 bytes, three long rounds take
  // 73,728, one short round takes 768, and the loops below take the last 9.
  c = ThreeWay(p, size, c, kLong, LongShift());
  c = ThreeWay(p, size, c, kShort, ShortShift());
  while (size >= 8) {
    c = _mm_crc32_u64(c, Load64(p));
    p += 8;
    size -= 8;
  }
  auto c32 = static_cast<uint32_t>(c);
  while (size-- > 0) c32 = _mm_crc32_u8(c32, *p++);
  return ~c32;
}
#else
uint32_t Crc32cHardware(const void* data, size_t size, uint32_t crc) {
  return Crc32cTable(data, size, crc);
}
#endif

}  // namespace detail

uint32_t Crc32c(const void* data, size_t size, uint32_t crc) {
  if (detail::HardwareCrc32cAvailable()) return detail::Crc32cHardware(data, size, crc);
  return detail::Crc32cTable(data, size, crc);
}

}  // namespace vrex::rpc::grpc
