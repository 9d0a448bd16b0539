#include "client/rpc/grpc/proxy_config.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "client/base/host_port.h"

namespace vrex::rpc::grpc {

namespace {

using IpBytes = std::array<uint8_t, 16>;  // IPv4 as ::ffff:a.b.c.d

struct Ip {
  IpBytes bytes{};
  bool v4 = false;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number up to `max` without a sign; nothing otherwise.
std::optional<unsigned> Number(std::string_view s, unsigned max) {
  if (!AllDigits(s) || s.size() > 5) return std::nullopt;
  unsigned n = 0;
  for (char c : s) n = n * 10 + static_cast<unsigned>(c - '0');
  if (n > max) return std::nullopt;
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Dotted decimal, four parts, no leading zeros (they would read as octal elsewhere).
std::optional<std::array<uint8_t, 4>> ParseIpv4(std::string_view s) {
  std::array<uint8_t, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const size_t dot = s.find('.');
    if ((i < 3) != (dot != std::string_view::npos)) return std::nullopt;
    const std::string_view part = s.substr(0, dot);
    if (part.size() > 1 && part[0] == '0') return std::nullopt;
    auto n = Number(part, 255);
    if (!n) return std::nullopt;
    out[i] = static_cast<uint8_t>(*n);
    if (i < 3) s.remove_prefix(dot + 1);
  }
  return out;
}

std::optional<IpBytes> ParseIpv6(std::string_view s) {
  std::vector<uint16_t> head, tail;
  bool compressed = false;
  std::optional<std::array<uint8_t, 4>> v4_tail;
  if (s.starts_with("::")) {
    compressed = true;
    s.remove_prefix(2);
  } else if (s.starts_with(":")) {
    return std::nullopt;
  }
  while (!s.empty()) {
    size_t colon = s.find(':');
    std::string_view group = s.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      v4_tail = ParseIpv4(group);
      if (!v4_tail) return std::nullopt;
      s = {};
      break;
    }
    if (group.empty() || group.size() > 4) return std::nullopt;
    uint16_t value = 0;
    for (char c : group) {
      int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      value = static_cast<uint16_t>(value * 16 + d);
    }
    (compressed ? tail : head).push_back(value);
    if (colon == std::string_view::npos) break;
    s.remove_prefix(colon + 1);
    if (s.starts_with(":")) {
      if (compressed) return std::nullopt;
      compressed = true;
      s.remove_prefix(1);
    } else if (s.empty()) {
      return std::nullopt;  // a single ":" at the end
    }
  }
  const size_t groups = head.size() + tail.size() + (v4_tail ? 2 : 0);
  if (compressed ? groups > 7 : groups != 8) return std::nullopt;
  IpBytes out{};
  size_t at = 0;
  for (uint16_t g : head) {
    out[at++] = static_cast<uint8_t>(g >> 8);
    out[at++] = static_cast<uint8_t>(g);
  }
  at = 16 - 2 * tail.size() - (v4_tail ? 4 : 0);
  for (uint16_t g : tail) {
    out[at++] = static_cast<uint8_t>(g >> 8);
    out[at++] = static_cast<uint8_t>(g);
  }
  if (v4_tail) std::copy(v4_tail->begin(), v4_tail->end(), out.begin() + 12);
  return out;
}

std::optional<Ip> ParseIp(std::string_view s) {
  if (auto v4 = ParseIpv4(s)) {
    Ip ip;
    ip.v4 = true;
    ip.bytes[10] = ip.bytes[11] = 0xff;
    std::copy(v4->begin(), v4->end(), ip.bytes.begin() + 12);
    return ip;
  }
  if (s.find(':') == std::string_view::npos) return std::nullopt;
  if (auto v6 = ParseIpv6(s)) return Ip{*v6, false};
  return std::nullopt;
}

bool InRange(const IpBytes& ip, const IpBytes& net, unsigned prefix_bits) {
  for (unsigned i = 0; i < 16 && prefix_bits > 0; ++i) {
    const unsigned bits = std::min(prefix_bits, 8u);
    const auto mask = static_cast<uint8_t>(0xff00u >> bits);
    if ((ip[i] & mask) != (net[i] & mask)) return false;
    prefix_bits -= bits;
  }
  return true;
}

// One NO_PROXY entry split into its host part and optional port.
struct Entry {
  std::string host;
  std::string port;  // empty: any port
};

Entry SplitEntry(std::string_view e) {
  // More than one ":" outside brackets: a bare IPv6 address, which takes no port.
  if (!e.starts_with('[') && std::count(e.begin(), e.end(), ':') > 1) return {std::string(e), {}};
  auto split = SplitHostPort(e);
  if (!split) return {std::string(e), {}};  // broken brackets: taken as a name
  return {std::move(split->host), split->port.value_or("")};
}

bool SamePort(std::string_view a, std::string_view b) {
  auto x = Number(a, 65535);
  auto y = Number(b, 65535);
  return x && y && *x == *y;
}

bool EntryMatches(std::string_view raw, std::string_view host, const std::optional<Ip>& host_ip,
                  std::string_view port) {
  const std::string entry = Lower(Trim(raw));
  if (entry.empty()) return false;
  if (entry == "*") return true;
  if (size_t slash = entry.find('/'); slash != std::string::npos) {
    auto net = ParseIp(std::string_view(entry).substr(0, slash));
    if (!net || !host_ip) return false;
    auto bits = Number(std::string_view(entry).substr(slash + 1), net->v4 ? 32 : 128);
    if (!bits) return false;
    return InRange(host_ip->bytes, net->bytes, *bits + (net->v4 ? 96 : 0));
  }
  Entry e = SplitEntry(entry);
  if (!e.port.empty() && !SamePort(e.port, port)) return false;
  if (auto ip = ParseIp(e.host)) return host_ip && host_ip->bytes == ip->bytes;
  std::string_view name = e.host;
  if (name.starts_with("*.")) name.remove_prefix(2);
  if (name.starts_with(".")) name.remove_prefix(1);
  if (name.ends_with(".")) name.remove_suffix(1);
  if (name.empty()) return false;
  if (host == name) return true;
  return host.size() > name.size() && host.ends_with(name) &&
         host[host.size() - name.size() - 1] == '.';
}

std::optional<std::string> PercentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = HexDigit(s[i + 1]);
    int lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return out;
}

bool ValidScheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::string ProxyServer::Address() const {
  return JoinHostPort(host, port);
}

ProxyEnvironment ReadProxyEnvironment(
    const std::function<std::optional<std::string>(const std::string&)>& lookup) {
  ProxyEnvironment env;
  auto first_set = [&](std::initializer_list<const char*> names, std::string& variable,
                       std::string& value) {
    for (const char* name : names) {
      auto v = lookup(name);
      if (v && !v->empty()) {
        variable = name;
        value = *v;
        return;
      }
    }
  };
  first_set({"HTTPS_PROXY", "https_proxy"}, env.proxy_variable, env.proxy_value);
  first_set({"NO_PROXY", "no_proxy"}, env.no_proxy_variable, env.no_proxy_value);
  return env;
}

Result<ProxyServer> ParseProxyUrl(std::string_view value, std::string_view variable) {
  const std::string where(variable);
  auto invalid = [&](const std::string& why) {
    return Error("invalid proxy address in " + where + ": " + why);
  };
  std::string_view rest = Trim(value);
  std::string default_port;
  if (size_t sep = rest.find("://"); sep != std::string_view::npos) {
    const std::string_view scheme = rest.substr(0, sep);
    // Anything else before "://" may be part of a password: never repeat it.
    if (!ValidScheme(scheme)) return invalid("malformed scheme");
    if (Lower(scheme) != "http") {
      return Error("unsupported proxy scheme \"" + Lower(scheme) + "\" in " + where +
                   ": only http proxies are supported");
    }
    rest.remove_prefix(sep + 3);
    default_port = "80";
  }
  const size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  if (end != std::string_view::npos && rest.substr(end) != "/") {
    return invalid("only host and port are allowed");
  }

  ProxyServer proxy;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority.remove_prefix(at + 1);
    size_t colon = userinfo.find(':');
    auto user = PercentDecode(userinfo.substr(0, colon));
    auto password = PercentDecode(colon == std::string_view::npos ? std::string_view{}
                                                                  : userinfo.substr(colon + 1));
    if (!user || !password) return invalid("bad percent-encoding in the credentials");
    proxy.has_credentials = true;
    proxy.username = std::move(*user);
    proxy.password = std::move(*password);
  }

  auto split = SplitHostPort(authority);
  if (!split) return invalid(split.error().message());
  const std::string& host = split->host;
  if (split->bracketed && !ParseIpv6(host)) return invalid("malformed IPv6 address");
  if (!split->bracketed && host.find(':') != std::string::npos) {
    return invalid("IPv6 hosts need brackets");
  }
  if (host.empty()) return invalid("missing host");
  if (!split->port && default_port.empty()) return invalid("missing port");
  auto number = Number(split->port.value_or(default_port), 65535);
  if (!number || *number == 0) return invalid("bad port");
  proxy.host = host;
  proxy.port = std::to_string(*number);
  return proxy;
}

bool NoProxyMatches(std::string_view no_proxy, std::string_view host_in, std::string_view port) {
  std::string host = Lower(host_in);
  if (host.ends_with(".")) host.pop_back();
  const std::optional<Ip> host_ip = ParseIp(host);
  while (!no_proxy.empty()) {
    size_t comma = no_proxy.find(',');
    if (EntryMatches(no_proxy.substr(0, comma), host, host_ip, port)) return true;
    if (comma == std::string_view::npos) break;
    no_proxy.remove_prefix(comma + 1);
  }
  return false;
}

ProxyRoute ChooseProxy(std::string_view address, const ProxyEnvironment& env) {
  ProxyRoute route;
  if (env.proxy_variable.empty()) return route;
  // An address that does not split is matched as a whole: its connection fails either way.
  auto split = SplitHostPort(address);
  const std::string host = split ? split->host : std::string(address);
  const std::string port = split ? split->port.value_or("") : "";
  if (NoProxyMatches(env.no_proxy_value, host, port)) {
    route.bypassed_by = env.no_proxy_variable;
    return route;
  }
  route.variable = env.proxy_variable;
  auto server = ParseProxyUrl(env.proxy_value, env.proxy_variable);
  if (server) {
    route.server = std::move(*server);
  } else {
    route.refusal = server.error().message();
  }
  return route;
}

}  // namespace vrex::rpc::grpc
