/*
 * Turns a gzip download held in memory into its decompressed bytes, handling headers and trailers
 * by hand and leaving only the raw deflate data to zlib. Open parses the first header before it
 * sets up zlib. Read then inflates from the front of in_, which shrinks as input is used up, and
 * keeps a running CRC-32 and length of the output. When a member ends, FinishMember compares both
 * with the trailer, then either marks the stream done or has ReadHeader start the next member.
 */
#include "client/updater/gzip_reader.h"

#include <algorithm>
#include <climits>
#include <string>

namespace vrex::updater {
namespace {

constexpr unsigned char kId1 = 0x1f, kId2 = 0x8b, kDeflate = 8;
constexpr unsigned char kFlagHeaderCrc = 0x02, kFlagExtra = 0x04, kFlagName = 0x08,
                        kFlagComment = 0x10, kFlagsReserved = 0xe0;

Error Truncated() {
  return Error("gzip: unexpected end of data");
}
Error BadHeader() {
  return Error("gzip: invalid header");
}

// Little-endian; the caller makes sure that b holds at least 4 bytes. Without the unsigned char
// step a byte such as 0x80 could sign-extend and set all the higher bits.
uint32_t Le32(std::string_view b) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[3])) << 24;
}

}  // namespace

Result<std::unique_ptr<GzipReader>> GzipReader::Open(std::string_view download) {
  std::unique_ptr<GzipReader> reader(new GzipReader(download));
  if (Status header = reader->ReadHeader(); !header) return header.error();
  // Raw deflate: the gzip framing is read here, around zlib.
  if (inflateInit2(&reader->z_, -MAX_WBITS) != Z_OK) return Fail("gzip: out of memory");
  // Set only after inflateInit2 succeeded, so the destructor does not call inflateEnd on a stream
  // that was never set up.
  reader->z_ready_ = true;
  return reader;
}

GzipReader::~GzipReader() {
  if (z_ready_) inflateEnd(&z_);
}

Status GzipReader::ReadHeader() {
  const std::string_view start = in_;
  if (in_.size() < 10) return Truncated();
  // Indexes from the current front of in_, so after each remove_prefix at(0) is the first byte not
  // yet skipped.
  const auto at = [&](size_t i) { return static_cast<unsigned char>(in_[i]); };
  if (at(0) != kId1 || at(1) != kId2 || at(2) != kDeflate) return BadHeader();
  const unsigned char flags = at(3);
  if (flags & kFlagsReserved) return BadHeader();
  in_.remove_prefix(10);
  if (flags & kFlagExtra) {
    if (in_.size() < 2) return Truncated();
    // The bytes 02 00 give length 2, so 4 bytes are skipped with the length field itself.
    size_t length = at(0) | static_cast<size_t>(at(1)) << 8;
    if (in_.size() < 2 + length) return Truncated();
    in_.remove_prefix(2 + length);
  }
  for (unsigned char flag : {kFlagName, kFlagComment}) {
    if (!(flags & flag)) continue;
    size_t end = in_.find('\0');
    if (end == std::string_view::npos) return Truncated();
    in_.remove_prefix(end + 1);
  }
  if (flags & kFlagHeaderCrc) {
    if (in_.size() < 2) return Truncated();
    // The checksum covers the header from its first byte up to this field, and only its low 16
    // bits are stored.
    const size_t header_length = start.size() - in_.size();
    uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(start.data()), static_cast<uInt>(header_length));
    if ((at(0) | static_cast<unsigned>(at(1)) << 8) != (crc & 0xffff)) return BadHeader();
    in_.remove_prefix(2);
  }
  crc_ = crc32(0, nullptr, 0);
  size_ = 0;
  return Ok();
}

Status GzipReader::FinishMember() {
  if (in_.size() < 8) return Truncated();
  // The trailer holds the length modulo 2^32, hence the cast: 4 GiB + 5 bytes of output compare as
  // 5.
  if (Le32(in_) != static_cast<uint32_t>(crc_) ||
      Le32(in_.substr(4)) != static_cast<uint32_t>(size_)) {
    return Fail("gzip: invalid checksum");
  }
  in_.remove_prefix(8);
  if (in_.empty()) {
    done_ = true;
    return Ok();
  }
  // Concatenated members read as one stream.
  if (Status header = ReadHeader(); !header) return header;
  if (inflateReset(&z_) != Z_OK) return Fail("gzip: inflate reset failed");
  return Ok();
}

Result<size_t> GzipReader::Read(std::span<char> buffer) {
  while (!done_ && !buffer.empty()) {
    // zlib counts in 32-bit uInt, so larger spans go in over several rounds.
    const size_t in_chunk = std::min<size_t>(in_.size(), UINT_MAX);
    const size_t out_chunk = std::min<size_t>(buffer.size(), UINT_MAX);
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in_.data()));
    z_.avail_in = static_cast<uInt>(in_chunk);
    z_.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z_.avail_out = static_cast<uInt>(out_chunk);
    int rc = inflate(&z_, Z_NO_FLUSH);
    const size_t used = in_chunk - z_.avail_in;
    const size_t made = out_chunk - z_.avail_out;
    in_.remove_prefix(used);
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(made));
    size_ += made;
    if (rc == Z_STREAM_END) {
      // The trailer is checked before the member's last bytes are handed out; on a mismatch the
      // caller gets the error instead of them.
      if (Status next = FinishMember(); !next) return next.error();
      if (made > 0) return made;
      // An empty member made no output, and returning 0 here would look like the end of the
      // stream.
      continue;
    }
    if (rc == Z_OK || (rc == Z_BUF_ERROR && made > 0)) {
      if (made > 0) return made;
      continue;
    }
    if (rc == Z_BUF_ERROR) return Truncated();  // no progress: the input ran out mid-stream
    if (rc == Z_DATA_ERROR) {
      return Fail(std::string("gzip: corrupt data: ") + (z_.msg ? z_.msg : "invalid deflate data"));
    }
    return Fail("gzip: inflate failed (" + std::to_string(rc) + ")");
  }
  return size_t{0};
}

}  // namespace vrex::updater
