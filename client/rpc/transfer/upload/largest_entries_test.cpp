/*
 * Tests the tally and its line on made-up sizes, then the whole path from a real tree to the
 * logged text. The second test catches log lines through a writer of its own, which has to be
 * taken out again before the vector it fills goes away.
 */
#include "client/rpc/transfer/upload/largest_entries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "client/logger/logger.h"

namespace vrex::rpc::transfer {
namespace {
namespace fs = std::filesystem;

const std::string kSep(1, kPathSeparator);
// The separator in a log line, where a backslash is escaped.
const std::string kLoggedSep = kPathSeparator == '\\' ? "\\\\" : kSep;

// Eight files fall into five entries. "data" holds 3000 + 2000 = 5000 bytes, shown as 4.9 KiB, and
// so ranks above the 4000 bytes of weights.bin.
TEST(LargestEntriesTest, FilesAddUpByTheirTopLevelEntry) {
  TopLevelTally tally;
  tally.Add("data" + kSep + "a.bin", 3000);
  tally.Add("data" + kSep + "deep" + kSep + "b.bin", 2000);
  tally.Add("train.py", 100);
  tally.Add("weights.bin", 4000);
  tally.Add("src" + kSep + "x.py", 10);
  tally.Add("src" + kSep + "y.py", 10);
  tally.Add("src" + kSep + "z.py", 10);
  tally.Add("empty.txt", 0);

  EXPECT_EQ(LargestEntriesLine(tally.Largest(OverLimit::kSize), OverLimit::kSize),
            "largest top-level entries: data" + kSep +
                " 4.9 KiB (2 files), weights.bin 3.9 KiB, "
                "train.py 100 B, src" +
                kSep + " 30 B (3 files), empty.txt 0 B");
  // By number, ties in name order; never more than asked for.
  EXPECT_EQ(LargestEntriesLine(tally.Largest(OverLimit::kCount, 3), OverLimit::kCount),
            "top-level entries with the most files: src" + kSep + " 3 files (30 B), data" + kSep +
                " 2 files (4.9 KiB), empty.txt 1 file (0 B)");
  // The default limit of five just fits the five entries, so none is cut.
  EXPECT_EQ(tally.Largest(OverLimit::kSize).size(), 5u);
  EXPECT_EQ(LargestEntriesLine({}, OverLimit::kSize), "");
}

// The ignored file is the largest with 9000 bytes, so it would lead the line if `skip` had no
// effect. What remains is 2048 bytes in "data", shown as 2.0 KiB, and the 7 bytes of run.py.
TEST(LargestEntriesTest, LoggedForAWalkedTreeWithoutTheSkippedFiles) {
  const fs::path root =
      fs::temp_directory_path() / ("vrex-largest-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "data");
  fs::create_directories(root / "ignored");
  std::ofstream(root / "data" / "a.bin", std::ios::binary) << std::string(2048, 'a');
  std::ofstream(root / "ignored" / "b.bin", std::ios::binary) << std::string(9000, 'b');
  std::ofstream(root / "run.py", std::ios::binary) << "print()";

  std::vector<std::string> lines;
  logger::SetWriter([&lines](std::string_view line) { lines.emplace_back(line); });
  LogLargestEntries(
      root.string(),
      [](const std::string& relPath, const FileInfo&) { return relPath.starts_with("ignored"); },
      OverLimit::kSize);
  LogLargestEntries((root / "missing").string(), nullptr, OverLimit::kSize);  // no line
  logger::SetWriter(nullptr);
  fs::remove_all(root);

  // Also proves that the walk of the missing root logged nothing; it must hold before lines[0] is
  // read.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" level=info msg=\"largest top-level entries: data" + kLoggedSep +
                          " 2.0 KiB (1 file), run.py 7 B\""),
            std::string::npos)
      << lines[0];
}

}  // namespace
}  // namespace vrex::rpc::transfer
