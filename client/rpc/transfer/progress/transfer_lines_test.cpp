/*
 * Checks the exact text of the lines around a whole transfer, by calling the builders directly
 * with fixed counts, sizes and times. A table covers the choice between "file" and "files", and
 * two further checks cover a size and a time that need converting.
 */
#include "client/rpc/transfer/progress/transfer_lines.h"

#include <gtest/gtest.h>

namespace vrex::rpc::transfer {
namespace {

using std::chrono::milliseconds;

TEST(TransferLinesTest, StartAndDoneLinesWithTheirPluralWord) {
  const struct {
    uint64_t number;
    const char* start;
    const char* done;
  } cases[] = {
      {0, "sending - 0 file 0 B - start", "sending - 0 file 0 B 850ms - done"},
      {1, "sending - 1 file 0 B - start", "sending - 1 file 0 B 850ms - done"},
      {2, "sending - 2 files 0 B - start", "sending - 2 files 0 B 850ms - done"},
      // a count past the signed range stays plural
      {UINT64_MAX, "sending - 18446744073709551615 files 0 B - start",
       "sending - 18446744073709551615 files 0 B 850ms - done"},
  };
  // The count is added to a failure's message to tell which row of the table failed.
  for (const auto& c : cases) {
    EXPECT_EQ(TransferStartLine("sending", c.number, 0), c.start) << c.number;
    EXPECT_EQ(TransferDoneLine("sending", c.number, 0, milliseconds(850)), c.done) << c.number;
  }
  EXPECT_EQ(TransferStartLine("receiving", 3, 1536), "receiving - 3 files 1.5 KiB - start");
  // 1536 bytes are 1.5 KiB, and 90'000 ms are one minute and 30 seconds.
  EXPECT_EQ(TransferDoneLine("receiving", 3, 1536, milliseconds(90'000)),
            "receiving - 3 files 1.5 KiB 1m30s - done");
}

}  // namespace
}  // namespace vrex::rpc::transfer
