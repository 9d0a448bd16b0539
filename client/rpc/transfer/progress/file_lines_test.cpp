/*
 * Checks the percentage and the exact per-file lines through the functions that return strings.
 */
#include "client/rpc/transfer/progress/file_lines.h"

#include <gtest/gtest.h>

namespace vrex::rpc::transfer {
namespace {

// A float holds 24 significant bits, so 16777217 (2^24 + 1) is rounded to 16777216, half of
// 33554432.
TEST(FileLinesTest, PercentInSinglePrecisionAndAnEmptyTotalIsDone) {
  EXPECT_EQ(PercentText(1, 3), "33.33%");
  EXPECT_EQ(PercentText(2, 3), "66.67%");
  EXPECT_EQ(PercentText(3, 3), "100.00%");
  EXPECT_EQ(PercentText(0, 5), "0.00%");
  EXPECT_EQ(PercentText(0, 0), "100.00%");
  // float rounding of a large byte count, as the single-precision figure has it
  EXPECT_EQ(PercentText(16777217, 33554432), "50.00%");
}

TEST(FileLinesTest, StartAndDoneLines) {
  EXPECT_EQ(FileStartLine("src/a.py", 1536), "src/a.py 1.5 KiB - start");
  EXPECT_EQ(FileDoneLine("src/a.py", 1536, 1, 2, 1536, 2560),
            "src/a.py 1.5 KiB - done (1/2 50.00%) (1.5 KiB/2.5 KiB 60.00%)");
  // An empty file as the whole transfer: the byte total is 0 and still reads as complete.
  EXPECT_EQ(FileDoneLine("e", 0, 1, 1, 0, 0), "e 0 B - done (1/1 100.00%) (0 B/0 B 100.00%)");
}

}  // namespace
}  // namespace vrex::rpc::transfer
