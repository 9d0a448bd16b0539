// The pieces of the progress report: the rate window, the duration text, the ETA and the task's
// lines and their end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "client/logger/logger.h"
#include "client/rpc/transfer/progress/duration_text.h"
#include "client/rpc/transfer/progress/progress_task.h"
#include "client/rpc/transfer/progress/ring_buffer.h"

namespace vrex::rpc::transfer {
namespace {

using std::chrono::milliseconds;

TEST(DurationTextTest, FormsOfTheElapsedAndRemainingTime) {
  const struct {
    int64_t ms;
    std::string text;
  } cases[] = {
      {0, "0s"},
      {45'000, "45s"},
      {90'000, "1m30s"},
      {3'600'000, "1h0m0s"},
      {3'725'000, "1h2m5s"},
      {1'500, "1.5s"},
      {61'250, "1m1.25s"},
      {850, "850ms"},
      {1, "1ms"},
      {1'000, "1s"},
      {1'001, "1.001s"},
      {59'999, "59.999s"},
      {60'000, "1m0s"},
      {90'061'010, "25h1m1.01s"},
      {-1'500, "-1.5s"},
  };
  for (const auto& c : cases) EXPECT_EQ(DurationText(milliseconds(c.ms)), c.text) << c.ms;
}

TEST(RingBufferTest, MeanOfTheSamplesSoFarThenOfTheLastElevenOnly) {
  ringBuffer window(11);
  EXPECT_EQ(window.avg(), 0);
  window.add(10);
  EXPECT_EQ(window.avg(), 10);
  window.add(20);
  EXPECT_EQ(window.avg(), 15);
  for (int i = 0; i < 9; ++i) window.add(30);  // eleven samples: 10, 20, 9 x 30
  EXPECT_DOUBLE_EQ(window.avg(), (10 + 20 + 270) / 11.0);
  window.add(41);  // pushes out the 10
  EXPECT_DOUBLE_EQ(window.avg(), (20 + 270 + 41) / 11.0);
  for (int i = 0; i < 11; ++i) window.add(0);  // a stall as long as the window
  EXPECT_EQ(window.avg(), 0);
}

TEST(EtaTextTest, RemainingBytesAtTheRateCutToWholeSeconds) {
  EXPECT_EQ(EtaText(1000, 0), "unknown");
  EXPECT_EQ(EtaText(1000, -1), "unknown");
  EXPECT_EQ(EtaText(0, 100), "0s");
  EXPECT_EQ(EtaText(999, 100), "9s");
  EXPECT_EQ(EtaText(9000, 100), "1m30s");
  EXPECT_EQ(EtaText(1000000000, 1), "277777h46m40s");
  EXPECT_EQ(EtaText(1, 1e-300), "277777777h46m40s");  // capped, still well defined
}

TEST(ProgressTaskTest, LineFormat) {
  EXPECT_EQ(
      ProgressTask::Line("sending", {.totalSize = 3 << 20, .totalNumber = 3}, 1, 1 << 20, "2s"),
      "sending - (1/3 33.33%) (1.0 MiB/3.0 MiB 33.33%) ETA: 2s");
  EXPECT_EQ(ProgressTask::Line("receiving", {.totalSize = 10, .totalNumber = 1}, 1, 10, "0s"),
            "receiving - (1/1 100.00%) (10 B/10 B 100.00%) ETA: 0s");
}

class CapturedLog {
 public:
  CapturedLog() {
    logger::SetWriter([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~CapturedLog() { logger::SetWriter(nullptr); }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// A beat that comes when the test takes a step.
class StepBeat final : public ProgressBeat {
 public:
  bool Wait() override {
    std::unique_lock lock(mutex_);
    ++waits_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return stopping_ || due_ > 0; });
    if (stopping_) return false;
    --due_;
    return true;
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  // One beat; returns once the task is through with it and waits for the next.
  void Step() {
    std::unique_lock lock(mutex_);
    ++due_;
    ++steps_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return waits_ > steps_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int due_ = 0;
  int steps_ = 0;
  int waits_ = 0;  // calls of Wait so far
  bool stopping_ = false;
};

TEST(ProgressTaskTest, PrintsEveryIntervalUntilStoppedAndNothingAfter) {
  CapturedLog log;
  TransferCounters counters;
  StepBeat beat;
  {
    ProgressTask task("receiving", {.totalSize = 4000, .totalNumber = 4}, counters, beat);
    beat.Step();
    counters.accumSize += 2000;
    counters.accumNumber += 2;
    beat.Step();
    task.Stop();
    logger::Info("summary");
  }
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  // Before anything moved, the time left is unknown; then it is the rest at the mean rate of
  // the window (0 and 2000 bytes: 1000 a second).
  EXPECT_NE(lines[0].find("receiving - (0/4 0.00%) (0 B/3.9 KiB 0.00%) ETA: unknown"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("receiving - (2/4 50.00%) (2.0 KiB/3.9 KiB 50.00%) ETA: 2s\""),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("msg=summary"), std::string::npos) << lines[2];
}

TEST(ProgressTaskTest, StoppedBeforeTheFirstIntervalPrintsNothing) {
  CapturedLog log;
  TransferCounters counters;
  ProgressTask task("sending", {}, counters);  // a line a second
  task.Stop();
  task.Stop();
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
}  // namespace vrex::rpc::transfer
