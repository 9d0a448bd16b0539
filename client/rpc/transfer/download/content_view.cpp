#include "client/rpc/transfer/download/content_view.h"

namespace vrex::rpc::transfer {
namespace {

// The protobuf wire format's keys: field number << 3 | wire type.
constexpr uint64_t kVarint = 0;
constexpr uint64_t kLengthDelimited = 2;
constexpr uint64_t kContentKey = 3 << 3 | kLengthDelimited;  // FileDataToClient.content
constexpr uint64_t kPositionKey = 3 << 3 | kVarint;          // TypeContent.position
constexpr uint64_t kChunkKey = 4 << 3 | kLengthDelimited;    // TypeContent.chunk

// Takes a varint off the front of `in`; false for a truncated one or one of more than 64 bits
// (protobuf decides what those mean).
bool TakeVarint(std::string_view& in, uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && !in.empty(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in.front());
    in.remove_prefix(1);
    if (shift == 63 && byte > 1) return false;
    value |= uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Takes a length-delimited field's bytes off the front of `in`.
bool TakeBytes(std::string_view& in, std::string_view& bytes) {
  uint64_t length = 0;
  if (!TakeVarint(in, length) || length > in.size()) return false;
  bytes = in.substr(0, length);
  in.remove_prefix(length);
  return true;
}

}  // namespace

ContentView ViewOf(const ::protocol::FileDataToClient::TypeContent& content) {
  return {content.filename(), content.filesize(), content.position(), content.chunk()};
}

std::optional<ContentView> ReadContinuation(std::string_view message) {
  uint64_t key = 0;
  std::string_view content;
  if (!TakeVarint(message, key) || key != kContentKey || !TakeBytes(message, content) ||
      !message.empty()) {
    return std::nullopt;
  }
  ContentView view;
  bool position = false;
  bool chunk = false;
  while (!content.empty()) {
    if (!TakeVarint(content, key)) return std::nullopt;
    if (key == kPositionKey && !position) {
      if (!TakeVarint(content, view.position)) return std::nullopt;
      position = true;
    } else if (key == kChunkKey && !chunk) {
      if (!TakeBytes(content, view.chunk)) return std::nullopt;
      chunk = true;
    } else {
      return std::nullopt;
    }
  }
  if (!position || !chunk) return std::nullopt;
  return view;
}

}  // namespace vrex::rpc::transfer
