/*
 * Decides whether one more file fits an upload's limits, and words the error when it does not.
 */
#include "client/rpc/transfer/upload/upload_limits.h"

#include <string>

#include "client/util/size_text.h"

namespace vrex::rpc::transfer {

std::optional<OverLimit> Exceeds(const UploadLimits& limits, uint64_t doneSize, uint64_t doneNumber,
                                 uint64_t size) {
  if (doneSize + size > limits.max_size) return OverLimit::kSize;
  if (limits.max_number && doneNumber + 1 > *limits.max_number) return OverLimit::kCount;
  return std::nullopt;
}

Error OverLimitError(const UploadLimits& limits, OverLimit by) {
  if (by == OverLimit::kSize) {
    return Fail("total size of files cannot exceed " + util::SizeText(limits.max_size));
  }
  // Exceeds gives kCount only when a maximum number is set, so its answers never lead to the 0.
  return Fail("total number of files cannot exceed " +
              std::to_string(limits.max_number.value_or(0)));
}

}  // namespace vrex::rpc::transfer
