/*
 * Both tests look at each argument separately, and an empty list passes them.
 */
#include "client/cmd/commands/argument_tests.h"

#include <algorithm>

#include "client/util/text.h"

namespace vrex::cmd::commands {

bool NoneContainsSpace(const std::vector<std::string>& arguments) {
  return std::none_of(arguments.begin(), arguments.end(),
                      [](const std::string& a) { return util::ContainsSpace(a); });
}

bool ValidPermissionUserNames(const std::vector<std::string>& arguments,
                              std::string_view own_account) {
  return std::all_of(arguments.begin(), arguments.end(), [&](const std::string& a) {
    // The empty check is separate because an empty string contains no white space and would
    // otherwise pass.
    return !a.empty() && !util::ContainsSpace(a) && a != own_account;
  });
}

}  // namespace vrex::cmd::commands
