#include "client/cmd/login/login_input.h"

#include "client/base/utf8.h"
#include "client/util/text.h"

namespace vrex::cmd {

Result<std::string> ChooseServerAddress(const std::vector<std::string>& args,
                                        const PreconfiguredServer& preconf) {
  std::string address;
  if (!preconf.host.empty() && args.empty()) {
    address = preconf.host;
  } else if (args.size() == 1) {
    address = args[0];
  } else {
    return UsageFail("need HOST:PORT argument");
  }
  // Only the exact host gets the port: "vrex.example" becomes "vrex.example:10001", while an
  // address that already has a port stays as typed.
  if (!preconf.host.empty() && !preconf.port.empty() && address == preconf.host) {
    address = std::string(preconf.host) + ":" + std::string(preconf.port);
  }
  return address;
}

bool IsPreconfiguredAddress(std::string_view address, const PreconfiguredServer& preconf) {
  // Without a preconfigured host there is no such address (":" is not one).
  if (preconf.host.empty()) return false;
  // The length check comes first so that the index is in range and host and port cannot overlap.
  return address.size() == preconf.host.size() + 1 + preconf.port.size() &&
         address.starts_with(preconf.host) && address[preconf.host.size()] == ':' &&
         address.ends_with(preconf.port);
}

std::optional<std::string> CanonicalEncoding(std::string_view value) {
  std::string upper(value);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "UTF-8" || upper == "CP949") return upper;
  return std::nullopt;
}

bool IsBlank(std::string_view text) {
  while (!text.empty()) {
    const size_t length = utf8::ReadOrReplace(text, 0).length;
    if (!util::ContainsSpace(text.substr(0, length))) return false;
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace vrex::cmd
