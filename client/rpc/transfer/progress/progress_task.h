#pragma once
// The once-a-second progress line of the dataset upload and the download: files and bytes done
// against the totals, and the time left at the recent rate.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "client/rpc/transfer/progress/progress_beat.h"

namespace vrex::rpc::transfer {

// What a transfer has done so far. The transferring task adds; the progress task reads.
struct TransferCounters {
  std::atomic<uint64_t> accumSize{0};    // bytes
  std::atomic<uint64_t> accumNumber{0};  // whole files
};

// The totals a progress line compares the counters with.
struct TransferTotals {
  uint64_t totalSize = 0;
  uint64_t totalNumber = 0;
};

// A task that logs, at info level, at every beat (once a second) until stopped:
//   <label> - (<files>/<total files> <percent>%) (<size>/<total size> <percent>%) ETA: <time>
// The time left is the remaining bytes at the mean rate of the last 11 intervals, or "unknown"
// while nothing moved in that window. Nothing is printed before the first beat.
class ProgressTask {
 public:
  // Starts the task at once, with a beat every second. `counters` must outlive it.
  ProgressTask(std::string label, TransferTotals totals, const TransferCounters& counters);
  // The same on the given beat, which must outlive the task too.
  ProgressTask(std::string label, TransferTotals totals, const TransferCounters& counters,
               ProgressBeat& beat);
  ~ProgressTask();  // Stop()
  ProgressTask(const ProgressTask&) = delete;
  ProgressTask& operator=(const ProgressTask&) = delete;

  // Ends the task and returns once it has left, so that no progress line can follow what the
  // caller prints next. Idempotent.
  void Stop();

  // The line the task logs for the counters' values and the ETA text.
  static std::string Line(std::string_view label, TransferTotals totals, uint64_t accumNumber,
                          uint64_t accumSize, std::string_view eta);

 private:
  void Loop();

  const std::string label_;
  const TransferTotals totals_;
  const TransferCounters& counters_;
  std::unique_ptr<ProgressBeat> own_beat_;  // the one-second beat when none was given
  ProgressBeat& beat_;
  std::thread thread_;
};

// The time left for `remaining` bytes at `rate` bytes per second, in whole seconds, as duration
// text; "unknown" when the rate is not above 0.
std::string EtaText(uint64_t remaining, double rate);

}  // namespace vrex::rpc::transfer
