#include "client/rpc/grpc/snappy_frame.h"

#include <snappy.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "client/rpc/grpc/crc32c.h"

namespace vrex::rpc::grpc {

namespace {

constexpr unsigned char kCompressed = 0x00;
constexpr unsigned char kUncompressed = 0x01;
constexpr unsigned char kPadding = 0xfe;
constexpr unsigned char kStreamIdentifier = 0xff;
constexpr char kIdentifierChunk[] = "\xff\x06\x00\x00sNaPpY";
constexpr size_t kIdentifierChunkSize = sizeof(kIdentifierChunk) - 1;
constexpr size_t kChunkHeader = 4;
constexpr size_t kChecksumSize = 4;
// A block whose first bytes do not compress is stored without trying the rest: compressing
// incompressible data (media, archives, checkpoints) costs as much as compressing text and gains
// nothing. A block the sample misjudges is only sent larger. The sample is taken only where the
// block before did not compress (and for the first): text costs no second look.
constexpr size_t kProbeSize = 4096;

// Compression that saves less than an eighth is not worth the receiver's work.
bool WorthIt(size_t compressed, size_t n) {
  return compressed < n - n / 8;
}

void PutChunkHeader(char* p, unsigned char type, size_t length) {
  p[0] = static_cast<char>(type);
  p[1] = static_cast<char>(length & 0xff);
  p[2] = static_cast<char>((length >> 8) & 0xff);
  p[3] = static_cast<char>((length >> 16) & 0xff);
}

void PutLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

uint32_t GetLe32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

Error Corrupt(const char* why) {
  return Error(std::string("corrupt snappy stream: ") + why);
}

}  // namespace

size_t MaxSnappyFramedLength(size_t input_size) {
  size_t blocks = (input_size + kSnappyMaxBlock - 1) / kSnappyMaxBlock;
  return kIdentifierChunkSize + blocks * (kChunkHeader + kChecksumSize) +
         (blocks == 0
              ? 0
              : (blocks - 1) * snappy::MaxCompressedLength(kSnappyMaxBlock) +
                    snappy::MaxCompressedLength(input_size - (blocks - 1) * kSnappyMaxBlock));
}

namespace {

// Appends one data chunk for the block of `n` bytes at `block`. `last_compressed`: whether the
// block before compressed (the sample is taken only after one that did not).
void AppendBlock(const char* block, size_t n, bool& last_compressed, std::string& scratch,
                 std::string& out) {
  char header[kChunkHeader + kChecksumSize];
  PutLe32(header + kChunkHeader, MaskCrc32c(Crc32c(block, n)));
  size_t compressed = 0;
  bool compress = true;
  if (n > kProbeSize && !last_compressed) {
    snappy::RawCompress(block, kProbeSize, scratch.data(), &compressed);
    compress = WorthIt(compressed, kProbeSize);
  }
  if (compress) snappy::RawCompress(block, n, scratch.data(), &compressed);
  last_compressed = compress && WorthIt(compressed, n);
  if (!last_compressed) {  // store the block as it is
    PutChunkHeader(header, kUncompressed, kChecksumSize + n);
    out.append(header, sizeof header);
    out.append(block, n);
  } else {
    PutChunkHeader(header, kCompressed, kChecksumSize + compressed);
    out.append(header, sizeof header);
    out.append(scratch.data(), compressed);
  }
}

}  // namespace

void AppendSnappyFramed(std::string_view input, std::string& out) {
  AppendSnappyFramed(std::span<const std::string_view>(&input, 1), out);
}

void AppendSnappyFramed(std::span<const std::string_view> pieces, std::string& out) {
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  out.reserve(out.size() + MaxSnappyFramedLength(total));
  out.append(kIdentifierChunk, kIdentifierChunkSize);
  // Each block is compressed into a scratch buffer first and appended only as far as it is
  // used: growing `out` to its largest possible size up front would zero-fill it needlessly.
  thread_local std::string scratch;
  scratch.resize(snappy::MaxCompressedLength(kSnappyMaxBlock));
  // A block that spans pieces is put together here; one inside a piece is read where it lies.
  thread_local std::string gathered;
  bool last_compressed = false;
  size_t piece = 0;
  size_t at = 0;  // offset in pieces[piece]
  for (size_t offset = 0; offset < total; offset += kSnappyMaxBlock) {
    const size_t n = std::min(kSnappyMaxBlock, total - offset);
    while (at == pieces[piece].size()) {
      ++piece;
      at = 0;
    }
    if (pieces[piece].size() - at >= n) {
      AppendBlock(pieces[piece].data() + at, n, last_compressed, scratch, out);
      at += n;
      continue;
    }
    gathered.clear();
    while (gathered.size() < n) {
      if (at == pieces[piece].size()) {
        ++piece;
        at = 0;
        continue;
      }
      const size_t take = std::min(n - gathered.size(), pieces[piece].size() - at);
      gathered.append(pieces[piece].data() + at, take);
      at += take;
    }
    AppendBlock(gathered.data(), n, last_compressed, scratch, out);
  }
}

namespace {

struct FramedChunk {
  unsigned char type = 0;
  std::string_view body;
};

// Takes the next chunk off the front of `in`; the reason when the stream is cut short there.
const char* TakeChunk(std::string_view& in, FramedChunk& chunk) {
  if (in.size() < kChunkHeader) return "truncated chunk header";
  auto header = reinterpret_cast<const unsigned char*>(in.data());
  const size_t length = size_t{header[1]} | size_t{header[2]} << 8 | size_t{header[3]} << 16;
  if (length > in.size() - kChunkHeader) return "truncated chunk";
  chunk = {header[0], in.substr(kChunkHeader, length)};
  in.remove_prefix(kChunkHeader + length);
  return nullptr;
}

// The content size of a data chunk whose body after the checksum is `data`: as stored, or as
// its compressed block announces; false for a compressed block that announces none.
bool ContentLength(unsigned char type, std::string_view data, size_t& n) {
  n = data.size();
  return type != kCompressed || snappy::GetUncompressedLength(data.data(), data.size(), &n);
}

}  // namespace

Status DecodeSnappyFramed(std::string_view input, std::string& out, size_t max_output) {
  size_t produced = 0;
  bool identified = false;
  while (!input.empty()) {
    FramedChunk chunk;
    if (const char* cut = TakeChunk(input, chunk)) return Corrupt(cut);
    const unsigned char type = chunk.type;
    const size_t length = chunk.body.size();
    auto body = reinterpret_cast<const unsigned char*>(chunk.body.data());

    if (type == kStreamIdentifier) {
      if (length != kIdentifierChunkSize - kChunkHeader ||
          std::memcmp(body, kIdentifierChunk + kChunkHeader, length) != 0) {
        return Corrupt("bad stream identifier");
      }
      identified = true;
      continue;
    }
    if (!identified) return Corrupt("data before the stream identifier");
    if (type == kCompressed || type == kUncompressed) {
      if (length < kChecksumSize) return Corrupt("chunk too short");
      uint32_t expected = GetLe32(body);
      auto data = reinterpret_cast<const char*>(body + kChecksumSize);
      size_t data_len = length - kChecksumSize;
      size_t n = 0;
      if (!ContentLength(type, {data, data_len}, n)) return Corrupt("bad compressed block");
      if (n > kSnappyMaxBlock) return Corrupt("block too large");
      if (produced + n > max_output) {
        return Error("decompressed message larger than " + std::to_string(max_output) + " bytes");
      }
      size_t at = out.size();
      if (type == kCompressed) {
        out.resize(at + n);
        if (!snappy::RawUncompress(data, data_len, out.data() + at)) {
          out.resize(at);
          return Corrupt("bad compressed block");
        }
      } else {
        out.append(data, n);
      }
      if (MaskCrc32c(Crc32c(out.data() + at, n)) != expected) {
        out.resize(at);
        return Corrupt("checksum mismatch");
      }
      produced += n;
      continue;
    }
    if (type < 0x80) return Corrupt("reserved unskippable chunk");
    // 0x80-0xfd are reserved skippable chunks, 0xfe is padding: both are skipped.
    static_assert(kPadding > 0x80);
  }
  return Ok();
}

size_t SnappyFramedContentSize(std::string_view input) {
  size_t total = 0;
  FramedChunk chunk;
  while (!input.empty() && TakeChunk(input, chunk) == nullptr) {
    if ((chunk.type != kCompressed && chunk.type != kUncompressed) ||
        chunk.body.size() < kChecksumSize) {
      continue;
    }
    size_t n = 0;
    if (ContentLength(chunk.type, chunk.body.substr(kChecksumSize), n)) {
      total += std::min(n, kSnappyMaxBlock);
    }
  }
  return total;
}

}  // namespace vrex::rpc::grpc
