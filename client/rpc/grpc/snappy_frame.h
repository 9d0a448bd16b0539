#pragma once
// Messages travel as complete streams in the Snappy framing format: a stream identifier chunk,
// then data chunks of at most 65,536 uncompressed bytes, each carrying the masked CRC-32C of
// its uncompressed bytes. libsnappy compresses the blocks; the framing is done here.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::rpc::grpc {

inline constexpr size_t kSnappyMaxBlock = 65536;

// Largest encoded size of `input_size` bytes, for reserving room up front.
size_t MaxSnappyFramedLength(size_t input_size);

// Appends `input` to `out` as one complete framed stream (the stream identifier even for empty
// input). A block that does not shrink by an eighth is stored uncompressed.
void AppendSnappyFramed(std::string_view input, std::string& out);
// The same for input given in pieces, in order (a message serialized around the large fields it
// did not copy): a block that lies inside one piece is compressed where it lies.
void AppendSnappyFramed(std::span<const std::string_view> pieces, std::string& out);

// Decodes one complete framed stream and appends its content to `out`. Accepts any conforming
// stream: compressed and uncompressed chunks, padding and skippable chunks, repeated stream
// identifiers, and the empty stream. Fails on a bad checksum, a reserved unskippable chunk, a
// truncated chunk, data before the stream identifier, or content beyond `max_output` bytes.
Status DecodeSnappyFramed(std::string_view input, std::string& out, size_t max_output);

// The number of bytes DecodeSnappyFramed will append for `input`, read from the chunk headers
// alone, to make room up front. For a malformed stream only an estimate: its decoding fails.
size_t SnappyFramedContentSize(std::string_view input);

}  // namespace vrex::rpc::grpc
