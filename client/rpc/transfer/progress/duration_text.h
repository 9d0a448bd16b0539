#pragma once
// How long a transfer took or will take, as the progress and summary lines print it.
#include <chrono>
#include <string>

namespace vrex::rpc::transfer {

// "0s" for zero; below one second the whole milliseconds ("850ms"); otherwise hours and minutes
// when there are any, then seconds with up to three decimals and no trailing zeros: "45s",
// "1m30s", "1h0m0s", "1.5s", "1m1.25s". Anything below a millisecond is dropped. A negative
// duration reads like its size with a leading "-".
std::string DurationText(std::chrono::milliseconds duration);

}  // namespace vrex::rpc::transfer
