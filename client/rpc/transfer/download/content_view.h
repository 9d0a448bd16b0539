#pragma once
// A piece of a downloaded file as the writer reads it: the fields of a content message, its
// chunk seen where it lies rather than copied.
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/front.pb.h"

namespace vrex::rpc::transfer {

struct ContentView {
  std::string_view filename;
  uint64_t filesize = 0;
  uint64_t position = 0;
  std::string_view chunk;
};

// The fields of a parsed content message (they stay `content`'s).
ContentView ViewOf(const ::protocol::FileDataToClient::TypeContent& content);

// Reads `message`, a serialized FileDataToClient, when it continues a file the plain way: a
// content message with a position and a chunk, no name, no size, each field once and nothing
// else. Anything else gives std::nullopt and is left to protobuf, whose parser copies every
// bytes field it reads, while the chunks of a large file are the bulk of a download.
std::optional<ContentView> ReadContinuation(std::string_view message);

}  // namespace vrex::rpc::transfer
