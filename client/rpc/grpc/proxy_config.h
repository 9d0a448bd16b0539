#pragma once
// Which HTTP proxy, if any, carries the connection to the service, from the standard proxy
// variables: HTTPS_PROXY (else https_proxy) names the proxy, NO_PROXY (else no_proxy) lists the
// service addresses that are reached directly. Pure text handling; the caller reads the
// environment.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::rpc::grpc {

// An HTTP proxy that opens tunnels with CONNECT.
struct ProxyServer {
  std::string host{};  // without IPv6 brackets
  std::string port{};
  bool has_credentials = false;
  std::string username{};  // percent-decoded; never logged
  std::string password{};  // percent-decoded; never logged
  // "host:port" ("[host]:port" for IPv6): the proxy's name in messages, without credentials.
  std::string Address() const;
};

// The proxy variables as set in the environment; an empty value counts as not set.
struct ProxyEnvironment {
  std::string proxy_variable;  // "HTTPS_PROXY" or "https_proxy"; empty: no proxy
  std::string proxy_value;
  std::string no_proxy_variable;  // "NO_PROXY" or "no_proxy"; empty: none
  std::string no_proxy_value;
};

// Reads the variables through `lookup` (a name gives its value, or nothing when unset).
ProxyEnvironment ReadProxyEnvironment(
    const std::function<std::optional<std::string>(const std::string&)>& lookup);

// How the connection to one service address is made.
struct ProxyRoute {
  std::optional<ProxyServer> server;  // through this proxy; none: straight to the service
  std::string variable;               // the variable that named the proxy
  std::string bypassed_by;            // the NO_PROXY variable that exempts the address, if any
  // Set when the proxy variable can't be used: the first call fails with this text.
  std::string refusal;
};

// Parses a proxy variable's value: "host:port", "http://host[:port]" (port 80 by default) or
// "http://user:password@host:port" with percent-encoded credentials; a final "/" is allowed.
// Errors name `variable` (and the scheme when it is not http) but never repeat the value, which
// may hold a password.
Result<ProxyServer> ParseProxyUrl(std::string_view value, std::string_view variable);

// Whether the comma-separated NO_PROXY list exempts the service at `host` (no IPv6 brackets) and
// `port`. Entries: "*" (everything); a host name, with or without a leading "." or "*.", that
// matches itself and every name below it; an IP address; a CIDR range ("10.0.0.0/8"); each but
// "*" and ranges optionally with ":port" (IPv6 as "[::1]:443"), then matching that port only.
// Case does not matter; names are never resolved, so an IP entry does not exempt a host name.
bool NoProxyMatches(std::string_view no_proxy, std::string_view host, std::string_view port);

// The route to `address` ("host:port").
ProxyRoute ChooseProxy(std::string_view address, const ProxyEnvironment& env);

}  // namespace vrex::rpc::grpc
