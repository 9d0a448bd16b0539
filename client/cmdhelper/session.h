#pragma once
// The positional-argument rules of catalog commands: how many arguments a command takes and
// which of them must be session names (owner/name/number).
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"
#include "protocol/catalog.h"

namespace vrex::cmdhelper {

// True exactly for three non-empty parts joined by "/" (a/b/c); a/b, a/b/c/d and a//c fail.
bool CheckValidSession(std::string_view text);

// Applies the argument-count rule `rule` to `arguments`. A count that breaks the rule, and a
// code that is no count rule, mean the runner and the catalog disagree: the internal error
// "invalid arguments called".
Status CheckArgumentCount(protocol::NumberOfArgumentsType rule,
                          const std::vector<std::string>& arguments);

// Tests, in order, the arguments that the session rule `rule` names with CheckValidSession; the
// first that fails gives the error "invalid argument: <argument>". A code that is no session
// rule, or a rule naming more arguments than there are, is the internal error "invalid session
// arguments called".
Status CheckSessionArguments(protocol::NumberOfArgumentsType rule,
                             const std::vector<std::string>& arguments);

}  // namespace vrex::cmdhelper
