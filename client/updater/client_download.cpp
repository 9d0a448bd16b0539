#include "client/updater/client_download.h"

#include <algorithm>

namespace vrex::updater {
namespace {

// The announced size comes from the service; room is made for at most this much up front and
// the rest grows as bytes arrive.
constexpr uint64_t kMaxReservation = uint64_t{256} << 20;

}  // namespace

Status ClientDownload::Add(const ::protocol::GetClientResponse::TypeContent& piece) {
  const std::string& chunk = piece.chunk();
  if (piece.position() == 0) {
    if (started_) return Fail("invalid stream message sequence");
    started_ = true;
    bytes_.reserve(static_cast<size_t>(std::min(piece.filesize(), kMaxReservation)));
    bytes_.append(chunk);
    announced_ = piece.filesize();
    received_ = chunk.size();
    return Ok();
  }
  if (piece.filesize() != 0 || !started_) return Fail("invalid stream message sequence");
  if (received_ + chunk.size() > announced_) return Fail("file size overflow");
  if (piece.position() != received_) return Fail("invalid write position");
  bytes_ += chunk;
  received_ += chunk.size();
  return Ok();
}

Status ClientDownload::Finish() const {
  if (received_ != announced_) return Fail("invalid file size");
  return Ok();
}

}  // namespace vrex::updater
