/*
 * Runs a thread that logs one progress line per beat until the beat is stopped. At each beat Loop
 * reads the counters, puts the bytes gained since the beat before into the rate window, and has
 * EtaText turn the window's mean into a time left. The thread shares the atomic counters with the
 * transfer and the beat with whoever calls Stop.
 */
#include "client/rpc/transfer/progress/progress_task.h"

#include <cmath>
#include <cstdio>

#include "client/logger/logger.h"
#include "client/rpc/transfer/progress/duration_text.h"
#include "client/rpc/transfer/progress/file_lines.h"
#include "client/rpc/transfer/progress/ring_buffer.h"
#include "client/util/size_text.h"

namespace vrex::rpc::transfer {
namespace {

constexpr int kRateWindowSlots = 11;

}  // namespace

std::string EtaText(uint64_t remaining, double rate) {
  // Negated rather than written as rate <= 0, so that a NaN rate is "unknown" too.
  if (!(rate > 0)) return "unknown";
  double seconds = std::trunc(static_cast<double>(remaining) / rate);
  // Far beyond any real transfer; keeps the conversion defined.
  if (seconds > 1e12) seconds = 1e12;
  return DurationText(std::chrono::seconds(static_cast<int64_t>(seconds)));
}

std::string ProgressTask::Line(std::string_view label, TransferTotals totals, uint64_t accumNumber,
                               uint64_t accumSize, std::string_view eta) {
  return logger::Sprint(label, " - (", std::to_string(accumNumber), "/",
                        std::to_string(totals.totalNumber), " ",
                        PercentText(accumNumber, totals.totalNumber), ") (",
                        util::SizeText(accumSize), "/", util::SizeText(totals.totalSize), " ",
                        PercentText(accumSize, totals.totalSize), ") ETA: ", eta);
}

// beat_ can refer to *own_beat_ because own_beat_ is declared, and so initialized, before it.
ProgressTask::ProgressTask(std::string label, TransferTotals totals,
                           const TransferCounters& counters)
    : label_(std::move(label)),
      totals_(totals),
      counters_(counters),
      own_beat_(std::make_unique<IntervalBeat>(std::chrono::seconds(1))),
      beat_(*own_beat_) {
  thread_ = std::thread([this] { Loop(); });
}

ProgressTask::ProgressTask(std::string label, TransferTotals totals,
                           const TransferCounters& counters, ProgressBeat& beat)
    : label_(std::move(label)), totals_(totals), counters_(counters), beat_(beat) {
  thread_ = std::thread([this] { Loop(); });
}

ProgressTask::~ProgressTask() {
  Stop();
}

void ProgressTask::Stop() {
  beat_.Stop();
  // The beat has to be stopped first, or the join would wait for a Loop that keeps going. After
  // the first join the thread is no longer joinable, so a second call, such as the destructor's,
  // passes.
  if (thread_.joinable()) thread_.join();
}

void ProgressTask::Loop() {
  ringBuffer window(kRateWindowSlots);
  uint64_t lastSize = 0;
  while (beat_.Wait()) {
    // The two counters are loaded one after the other, so a line may pair values from slightly
    // different moments.
    const uint64_t number = counters_.accumNumber.load();
    const uint64_t size = counters_.accumSize.load();
    // A sample is the bytes of one beat; with one-second beats the mean is therefore bytes per
    // second, as EtaText takes it.
    window.add(size - lastSize);
    lastSize = size;
    // Unsigned subtraction would wrap to a huge remainder if more bytes than the total were
    // counted.
    const uint64_t remaining = totals_.totalSize > size ? totals_.totalSize - size : 0;
    logger::Info(Line(label_, totals_, number, size, EtaText(remaining, window.avg())));
  }
}

}  // namespace vrex::rpc::transfer
