#pragma once
// The stored limits an upload is held to, asked once per file by both walks of an upload: the
// totals are taken within them, and a tree that grows before it is sent is still held to them.
#include <cstdint>
#include <optional>

#include "client/base/result.h"
#include "client/rpc/transfer/upload/largest_entries.h"

namespace vrex::rpc::transfer {

struct UploadLimits {
  uint64_t max_size = 0;                    // bytes of all files
  std::optional<uint64_t> max_number = {};  // files; none: any number
};

// Which limit one more file of `size` bytes after `doneSize` bytes in `doneNumber` files goes
// over (the size first); none when it fits. Reaching a maximum exactly is allowed.
std::optional<OverLimit> Exceeds(const UploadLimits& limits, uint64_t doneSize, uint64_t doneNumber,
                                 uint64_t size);

// The fatal line of a limit gone over: "total size of files cannot exceed <size>" (SizeText) or
// "total number of files cannot exceed <number>".
Error OverLimitError(const UploadLimits& limits, OverLimit by);

}  // namespace vrex::rpc::transfer
