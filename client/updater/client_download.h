#pragma once
// Putting together the new client from the pieces of a GetClient answer stream.
#include <cstdint>
#include <string>
#include <utility>

#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::updater {

class ClientDownload {
 public:
  // One content piece. The first (position 0) announces the size and may come only once; every
  // later one must carry no size, continue exactly where the bytes so far end and stay within
  // the announced size. Errors: "invalid stream message sequence", "file size overflow",
  // "invalid write position".
  Status Add(const ::protocol::GetClientResponse::TypeContent& piece);

  // At the end of the stream: "invalid file size" unless exactly the announced size arrived
  // (nothing at all counts as 0 of 0).
  Status Finish() const;

  const std::string& bytes() const { return bytes_; }
  // Hands the bytes over (for the replacement; nothing is kept here).
  std::string TakeBytes() { return std::move(bytes_); }

 private:
  bool started_ = false;  // the first piece arrived
  std::string bytes_;
  uint64_t announced_ = 0;
  uint64_t received_ = 0;
};

}  // namespace vrex::updater
