#pragma once
// The checks of the login command that depend only on what the user gave: which server address
// to use, whether it is the preconfigured one, the console encoding and blank user names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

namespace vrex::cmd {

// The connection built into the client; all empty when there is none.
struct PreconfiguredServer {
  std::string_view host;
  std::string_view port;
};

// The address from the positional arguments. With a preconfigured host, no argument means that
// host and one argument is the address; without one, exactly one argument is required. The
// preconfigured host alone becomes host ":" port. Gives the runner error "need HOST:PORT
// argument" for any other count.
Result<std::string> ChooseServerAddress(const std::vector<std::string>& args,
                                        const PreconfiguredServer& preconf);

// True when `address` is the preconfigured host ":" port, whose certificate is built in.
bool IsPreconfiguredAddress(std::string_view address, const PreconfiguredServer& preconf);

// "UTF-8" or "CP949" for any letter case of them; nothing for every other value.
std::optional<std::string> CanonicalEncoding(std::string_view value);

// True when `text` is empty or made only of white-space characters.
bool IsBlank(std::string_view text);

}  // namespace vrex::cmd
