/*
 * Collects a protobuf message as an ordered list of views, some into 64 KiB blocks owned here and
 * some into the message itself. Serialize resets the list and drives the other methods through a
 * coded stream: Next lends block space, BackUp takes back the unused tail, and WriteAliasedRaw
 * records bytes where they lie.
 */
#include "client/rpc/grpc/message_pieces.h"

#include <google/protobuf/io/coded_stream.h>

namespace vrex::rpc::grpc {

void MessagePieces::Serialize(const google::protobuf::MessageLite& message) {
  // blocks_ is kept and refilled from the start, so views from the previous message no longer
  // hold.
  pieces_.clear();
  bytes_ = 0;
  block_ = 0;
  used_ = 0;
  // The coded stream gives back what it did not use when it goes.
  google::protobuf::io::CodedOutputStream coded(this);
  coded.EnableAliasing(true);
  message.SerializeWithCachedSizes(&coded);
}

bool MessagePieces::Next(void** data, int* size) {
  if (block_ < blocks_.size() && used_ == kBlock) {
    ++block_;
    used_ = 0;
  }
  if (block_ == blocks_.size()) blocks_.push_back(std::make_unique<char[]>(kBlock));
  char* start = blocks_[block_].get() + used_;
  const size_t n = kBlock - used_;
  used_ = kBlock;
  // Joined to the piece before when it continues it in the same buffer.
  if (!pieces_.empty() && pieces_.back().data() + pieces_.back().size() == start) {
    pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() + n);
  } else {
    pieces_.emplace_back(start, n);
  }
  bytes_ += static_cast<int64_t>(n);
  *data = start;
  *size = static_cast<int>(n);
  return true;
}

void MessagePieces::BackUp(int count) {
  const auto n = static_cast<size_t>(count);
  // With 100 bytes of a fresh block used, count is 65436 and used_ falls to 100, where the
  // following Next resumes.
  pieces_.back() = std::string_view(pieces_.back().data(), pieces_.back().size() - n);
  if (pieces_.back().empty()) pieces_.pop_back();
  used_ -= n;
  bytes_ -= count;
}

bool MessagePieces::WriteAliasedRaw(const void* data, int size) {
  if (size > 0) pieces_.emplace_back(static_cast<const char*>(data), static_cast<size_t>(size));
  bytes_ += size;
  return true;
}

}  // namespace vrex::rpc::grpc
