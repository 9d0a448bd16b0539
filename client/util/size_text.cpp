#include "client/util/size_text.h"

#include <array>
#include <cmath>
#include <string_view>

namespace vrex::util {

std::string SizeText(uint64_t bytes) {
  static constexpr std::array<std::string_view, 7> kUnits = {"B",   "KiB", "MiB", "GiB",
                                                             "TiB", "PiB", "EiB"};
  if (bytes < 10) return std::to_string(bytes) + " B";
  // The exponent and the rounding to tenths follow the double-precision formula exactly, so the
  // figures agree with what earlier releases printed.
  const double n = static_cast<double>(bytes);
  const int e = static_cast<int>(std::floor(std::log(n) / std::log(1024.0)));
  const double tenths = std::floor(n / std::pow(1024.0, e) * 10 + 0.5);
  // tenths is a whole number below 2^14; print it as decimal digits so no formatter rounds again.
  const auto t = static_cast<uint64_t>(tenths);
  std::string number;
  if (t < 100) {
    number = std::to_string(t / 10) + "." + std::to_string(t % 10);
  } else {
    // Whole units, an exact half going to the even neighbour.
    uint64_t whole = t / 10;
    uint64_t tenth = t % 10;
    if (tenth > 5 || (tenth == 5 && whole % 2 == 1)) ++whole;
    number = std::to_string(whole);
  }
  return number + " " + std::string(kUnits[static_cast<size_t>(e)]);
}

}  // namespace vrex::util
