#pragma once
// "host:port", the form of every network address the client is given or shows: the service's
// address and the proxy's. An IPv6 host is written in brackets ("[::1]:443").
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex {

struct HostPort {
  std::string host;                 // without the brackets of an IPv6 host
  std::optional<std::string> port;  // none: no ":" follows the host; "" when the text ends in ":"
  bool bracketed = false;           // the host was written in brackets
};

// Splits `text` into host and port. A host in brackets ends at the first "]", which must be
// followed by ":port" or nothing; otherwise the port follows the last ":", so an IPv6 address
// without brackets keeps all but its last group as the host. Whether a port is required, what
// takes its place and what a host may hold is the caller's to decide. Errors: "missing \"]\" in
// the host", "malformed host" (something other than ":port" after "]").
inline Result<HostPort> SplitHostPort(std::string_view text) {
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
    out.host = text.substr(0, colon);
    if (colon != std::string_view::npos) after_host = text.substr(colon);
  }
  if (!after_host.empty()) out.port = after_host.substr(1);
  return out;
}

// "host:port", with brackets around a host that holds a ":" (IPv6).
inline std::string JoinHostPort(std::string_view host, std::string_view port) {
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

}  // namespace vrex
