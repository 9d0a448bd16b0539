#pragma once
// The times of the Windows calls on the system clock (Windows builds only).
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <ratio>

namespace vrex::platform {

// `time` by the system clock: a FILETIME counts 100 ns from 1601, the system clock from 1970.
inline std::chrono::system_clock::time_point SystemTime(const FILETIME& time) {
  const int64_t ticks =
      static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  constexpr int64_t kFrom1601To1970 = 116444736000000000;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::duration<int64_t, std::ratio<1, 10000000>>(ticks - kFrom1601To1970)));
}

}  // namespace vrex::platform
