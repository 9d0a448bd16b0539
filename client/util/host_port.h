#pragma once
// "host:port", the form of every network address the client is given or shows: the service's
// address and the proxy's. An IPv6 host is written in brackets ("[::1]:443").
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::util {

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
Result<HostPort> SplitHostPort(std::string_view text);

// "host:port", with brackets around a host that holds a ":" (IPv6).
std::string JoinHostPort(std::string_view host, std::string_view port);

}  // namespace vrex::util
