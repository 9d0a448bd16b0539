// The download's own reading of a content message, against protobuf's: whatever it reads, protobuf
// must parse to the same fields, and the chunk must lie inside the input.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "client/rpc/transfer/download/content_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::optional<vrex::rpc::transfer::ContentView> view =
      vrex::rpc::transfer::ReadContinuation(input);
  if (!view) return 0;
  ::protocol::FileDataToClient parsed;
  if (!parsed.ParseFromArray(input.data(), static_cast<int>(input.size())) ||
      !parsed.has_content()) {
    std::abort();
  }
  const auto& content = parsed.content();
  if (view->filename != content.filename() || view->filesize != content.filesize() ||
      view->position != content.position() || view->chunk != content.chunk()) {
    std::abort();
  }
  if (view->chunk.data() < input.data() ||
      view->chunk.data() + view->chunk.size() > input.data() + input.size()) {
    std::abort();
  }
  return 0;
}
