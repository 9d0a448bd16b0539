#pragma once
// The transfer-rate window: the mean of the last few once-a-second byte counts, so the rate (and
// the time left) follows the recent speed rather than the average since the start.
#include <cstdint>
#include <vector>

namespace vrex::rpc::transfer {

class ringBuffer {
 public:
  // A window of `slots` samples (at least one), all empty. Nothing is allocated after this.
  explicit ringBuffer(int slots)
      : buf(static_cast<size_t>(slots > 0 ? slots : 1), 0), size(slots > 0 ? slots : 1) {}

  // Puts `v` in the next slot, pushing out the oldest sample once every slot was used.
  void add(uint64_t v) {
    if (full) sum -= buf[static_cast<size_t>(cur)];
    buf[static_cast<size_t>(cur)] = v;
    sum += v;
    if (++cur == size) {
      cur = 0;
      full = true;
    }
  }

  // The mean of the samples in the window; 0 before the first.
  double avg() const {
    if (full) return static_cast<double>(sum) / static_cast<double>(size);
    if (cur == 0) return 0;
    return static_cast<double>(sum) / static_cast<double>(cur);
  }

 private:
  std::vector<uint64_t> buf;
  int cur = 0;  // the slot the next sample goes to
  int size;
  bool full = false;
  uint64_t sum = 0;  // of the samples in the window
};

}  // namespace vrex::rpc::transfer
