#pragma once
// Hand-over to a newer client when the service says this one is outdated.
#include <string_view>

namespace vrex::rpc {

// Replaces this client with the one the service offers and runs the same command line again.
// Never returns. Callers have given up their own call and connection first.
[[noreturn]] void selfUpdateAndRetry(std::string_view address, std::string_view certificate);

}  // namespace vrex::rpc
