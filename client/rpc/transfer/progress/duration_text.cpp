/*
 * Splits a millisecond count into hours, minutes, seconds and a fraction and joins the parts that
 * are needed; zero and sizes below one second return early.
 */
#include "client/rpc/transfer/progress/duration_text.h"

#include <cstdint>

namespace vrex::rpc::transfer {

std::string DurationText(std::chrono::milliseconds duration) {
  int64_t ms = duration.count();
  if (ms == 0) return "0s";
  std::string sign;
  uint64_t left = static_cast<uint64_t>(ms);
  if (ms < 0) {
    sign = "-";
    // Negated as unsigned, so that even the smallest int64_t has a defined size, where -ms would
    // overflow.
    left = 0 - left;
  }
  if (left < 1000) return sign + std::to_string(left) + "ms";

  const uint64_t hours = left / 3'600'000;
  const uint64_t minutes = left / 60'000 % 60;
  const uint64_t seconds = left / 1000 % 60;
  const uint64_t millis = left % 1000;

  std::string text = sign;
  if (hours > 0) text += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) text += std::to_string(minutes) + "m";
  text += std::to_string(seconds);
  if (millis > 0) {
    std::string fraction = std::to_string(millis);
    // The leading zeros keep the place value: 10 ms becomes "010", then ".01" once the trailing
    // zero is cut.
    fraction.insert(0, 3 - fraction.size(), '0');
    fraction.erase(fraction.find_last_not_of('0') + 1);
    text += "." + fraction;
  }
  return text + "s";
}

}  // namespace vrex::rpc::transfer
