// The record of what the end of the process removes, as ExitNow runs it.
#include "client/platform/exit_cleanup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client/platform/process.h"
#include "tests/support/process.h"

namespace vrex::platform {
namespace {

// A removal that appends `mark` to the file `log`: which removals ran, in which order.
std::function<void()> Note(const std::filesystem::path& log, char mark) {
  return [log, mark] { std::ofstream(log, std::ios::app).put(mark); };
}

// The last recorded goes first, so a lock goes after the files it guards; a thing forgotten or
// removed already is not removed again, and a record moved keeps its thing.
TEST(ExitCleanupTest, ExitNowRemovesWhatIsRecordedLastFirst) {
  vrex::testing::TempDir dir;
  const std::filesystem::path log = dir.path() / "log", file = dir.path() / "file";
  EXPECT_EXIT(
      {
        vrex::testing::WriteFile(file, "f");
        RemovedAtExit lock(Note(log, 'l'));
        RemovedAtExit kept(file);
        RemovedAtExit partial(Note(log, 'p'));
        RemovedAtExit forgotten(Note(log, 'f'));
        forgotten.Forget();
        RemovedAtExit discarded(Note(log, 'd'));
        discarded.RemoveNow();
        RemovedAtExit moved = std::move(partial);
        ExitNow(3);
      },
      ::testing::ExitedWithCode(3), "^$");
  EXPECT_EQ(vrex::testing::ReadFile(log), "dpl");
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace vrex::platform
