#pragma once
// Reading a gzip download (one or more members, each with its CRC-32 and length trailer).
#include <zlib.h>

#include <memory>
#include <span>
#include <string_view>

#include "client/base/result.h"
#include "client/updater/goupdate/goupdate.h"

namespace vrex::updater {

class GzipReader : public goupdate::Reader {
 public:
  // Checks the first member's header. Fails (touching nothing) when `download` is no gzip
  // stream: "gzip: invalid header", or "gzip: unexpected end of data" when it is cut short
  // (an empty download included). `download` must outlive the reader.
  static Result<std::unique_ptr<GzipReader>> Open(std::string_view download);
  ~GzipReader() override;
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Decompressed bytes. A damaged stream fails here: "gzip: corrupt data: ...", "gzip: invalid
  // checksum" (a trailer that does not match the content), "gzip: unexpected end of data".
  Result<size_t> Read(std::span<char> buffer) override;

 private:
  explicit GzipReader(std::string_view download) : in_(download) {}
  // Skips the member header at the front of in_.
  Status ReadHeader();
  // Checks the trailer of the member just inflated and moves to the next member, if any.
  Status FinishMember();

  std::string_view in_;  // input not yet handed to zlib
  z_stream z_{};
  bool z_ready_ = false;
  bool done_ = false;
  uLong crc_ = 0;      // of the current member's output
  uint64_t size_ = 0;  // of the current member's output
};

}  // namespace vrex::updater
