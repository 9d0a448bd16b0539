#pragma once
// A received message's bytes kept for the caller and placed where the caller wants its bulk: the
// byte `lead` bytes into the message lies at an address that is a multiple of `align`. A
// download writes a file's pieces straight from there to a disk that reads memory only at such
// addresses, with no copy of its own.
#include <cstddef>
#include <string>
#include <string_view>

namespace vrex::rpc::grpc {

struct PlacedBytes {
  // Where the caller wants the bulk; a hint: a message whose bulk starts elsewhere is kept all
  // the same, only not placed so.
  size_t lead = 0;
  size_t align = 1;
  // Messages shorter than this are not placed: for them the lead-in would cost more than the
  // placing saves.
  size_t place_from = 0;

  std::string storage;  // the message is what follows storage.data() + begin
  size_t begin = 0;

  std::string_view view() const { return std::string_view(storage).substr(begin); }
  // Gives the memory back (the next message takes new memory).
  void Release() {
    std::string().swap(storage);
    begin = 0;
  }
};

}  // namespace vrex::rpc::grpc
