#pragma once
// Tests of argument contents that the service would otherwise receive: names and addresses
// must be single words, and a permission is never given to or taken from oneself.
#include <string>
#include <string_view>
#include <vector>

namespace vrex::cmd::commands {

inline constexpr std::string_view kInvalidUserName = "invalid USERNAME argument";
inline constexpr std::string_view kInvalidAddress = "invalid IP argument";

// True when no argument contains white space.
bool NoneContainsSpace(const std::vector<std::string>& arguments);

// True when every argument is a user name other than `own_account`: not empty, no white space,
// not equal to it.
bool ValidPermissionUserNames(const std::vector<std::string>& arguments,
                              std::string_view own_account);

}  // namespace vrex::cmd::commands
