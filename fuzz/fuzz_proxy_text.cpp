// The proxy's answer to CONNECT is read from the network, the proxy variables from the
// environment: arbitrary bytes through the answer reader (first byte 'A'), the proxy address
// parser ('U') and the NO_PROXY matcher (the rest, the list and the host split at the first NUL).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "client/rpc/grpc/proxy_config.h"
#include "client/rpc/grpc/proxy_tunnel.h"

namespace grpc = vrex::rpc::grpc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const char kind = input[0];
  input.remove_prefix(1);
  if (kind == 'A') {
    // Read as the tunnel does, never more than the read limit at a time: an open tunnel has
    // taken exactly the head, up to its first "\r\n\r\n", and nothing of what follows.
    std::string received;
    grpc::ConnectAnswer a;
    while ((a = grpc::ReadConnectAnswer(received)).state ==
               grpc::ConnectAnswer::State::kIncomplete &&
           received.size() < input.size()) {
      const size_t limit = grpc::ConnectAnswerReadLimit(received);
      if (limit == 0 || limit > 4) std::abort();
      received.append(input.substr(received.size(), limit));
    }
    if (a.state == grpc::ConnectAnswer::State::kOpen &&
        received.find("\r\n\r\n") + 4 != received.size()) {
      std::abort();
    }
    return 0;
  }
  if (kind == 'U') {
    (void)grpc::ParseProxyUrl(input, "HTTPS_PROXY");
    return 0;
  }
  const size_t nul = input.find('\0');
  (void)grpc::NoProxyMatches(input.substr(0, nul),
                             nul == std::string_view::npos ? "" : input.substr(nul + 1), "443");
  return 0;
}
