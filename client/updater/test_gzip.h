/*
 * Builds a complete one-member gzip stream in memory with a single deflate call, so tests can pick
 * the optional header fields and then cut or patch the bytes. A zlib failure is thrown as an
 * exception.
 */
#pragma once
// Gzip-compressing bytes for the tests, with the header fields a test wants set.
#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace vrex::updater::testing {

struct GzipHeader {
  std::string name = {};     // FNAME when not empty
  std::string comment = {};  // FCOMMENT when not empty
  std::string extra = {};    // FEXTRA when not empty
  bool header_crc = false;
};

inline std::string Gzip(std::string_view data, const GzipHeader& header = {}) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write the gzip header and trailer, which
  // deflateSetHeader depends on.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  gz_header h{};
  // gz_header takes non-const pointers, and zlib reads through them during deflate, so these
  // copies must live until then.
  std::string name = header.name, comment = header.comment, extra = header.extra;
  h.name = name.empty() ? Z_NULL : reinterpret_cast<Bytef*>(name.data());
  h.comment = comment.empty() ? Z_NULL : reinterpret_cast<Bytef*>(comment.data());
  h.extra = extra.empty() ? Z_NULL : reinterpret_cast<Bytef*>(extra.data());
  h.extra_len = static_cast<uInt>(extra.size());
  h.hcrc = header.header_crc ? 1 : 0;
  h.os = 3;
  deflateSetHeader(&z, &h);
  // Everything must fit at once: if output space ran out, deflate would not return Z_STREAM_END.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64 + name.size() +
                      comment.size() + extra.size(),
                  '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

}  // namespace vrex::updater::testing
