/*
 * Splits an address into host and optional port, and joins the two again. Brackets mark where a
 * host with colons ends.
 */
#include "client/util/host_port.h"

namespace vrex::util {

Result<HostPort> SplitHostPort(std::string_view text) {
  HostPort out;
  std::string_view after_host;  // ":port", or empty
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return Error("missing \"]\" in the host");
    out.host = text.substr(1, close - 1);
    out.bracketed = true;
    after_host = text.substr(close + 1);
    if (!after_host.empty() && !after_host.starts_with(':')) return Error("malformed host");
  } else {
    const size_t colon = text.rfind(':');
    // With no colon, npos makes substr take the whole text as the host.
    out.host = text.substr(0, colon);
    if (colon != std::string_view::npos) after_host = text.substr(colon);
  }
  // Drops the ":" itself, so "front:" yields a port that is present but empty, while "front"
  // yields none.
  if (!after_host.empty()) out.port = after_host.substr(1);
  return out;
}

std::string JoinHostPort(std::string_view host, std::string_view port) {
  std::string out;
  const bool bracket = host.find(':') != std::string_view::npos;
  out.reserve(host.size() + port.size() + (bracket ? 3 : 1));
  if (bracket) out += '[';
  out += host;
  if (bracket) out += ']';
  out += ':';
  out += port;
  return out;
}

}  // namespace vrex::util
