#pragma once
// The one form in which the client prints a byte count.
#include <cstdint>
#include <string>

namespace vrex::util {

// Binary units with one decimal below 10 and none from 10 on: "9 B", "1.0 KiB", "1.5 KiB",
// "10 KiB", "1023 B", "1024 KiB" (1048575 bytes), "1.0 MiB".
std::string SizeText(uint64_t bytes);

}  // namespace vrex::util
