/*
 * Checks the limit decision with a table of cases and then the two error texts, covering the exact
 * maxima, the order of the two checks and a missing number limit.
 */
#include "client/rpc/transfer/upload/upload_limits.h"

#include <gtest/gtest.h>

namespace vrex::rpc::transfer {
namespace {

TEST(UploadLimitsTest, WhichLimitOneMoreFileGoesOver) {
  const UploadLimits source{.max_size = 100, .max_number = 3};
  const UploadLimits dataset{.max_size = 100};
  // For an empty file 0 > 0 is false and the size passes, while 0 + 1 > 0 goes over the number.
  const UploadLimits absent{.max_size = 0, .max_number = 0};  // a record without limits
  struct Case {
    const char* name;
    const UploadLimits& limits;
    uint64_t doneSize, doneNumber, size;
    std::optional<OverLimit> over;
  };
  // In the first row 60 + 40 is 100 and 2 + 1 is 3, both still allowed.
  const Case cases[] = {
      {"both maxima reached exactly", source, 60, 2, 40, std::nullopt},
      {"one byte over", source, 60, 0, 41, OverLimit::kSize},
      {"one file too many", source, 0, 3, 0, OverLimit::kCount},
      {"both over: the size first", source, 100, 3, 1, OverLimit::kSize},
      {"no number limit", dataset, 0, UINT64_MAX - 1, 100, std::nullopt},
      {"an empty file within no size", absent, 0, 0, 0, OverLimit::kCount},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exceeds(c.limits, c.doneSize, c.doneNumber, c.size), c.over) << c.name;
  }
}

TEST(UploadLimitsTest, FatalLines) {
  const UploadLimits limits{.max_size = 4096, .max_number = 6};
  // 4096 / 1024 is 4, shown with one decimal.
  EXPECT_EQ(OverLimitError(limits, OverLimit::kSize).message(),
            "total size of files cannot exceed 4.0 KiB");
  EXPECT_EQ(OverLimitError(limits, OverLimit::kCount).message(),
            "total number of files cannot exceed 6");
}

}  // namespace
}  // namespace vrex::rpc::transfer
