/*
 * Checks a command's positional arguments against rule codes from the catalog, once for their
 * number and once for their form as session names. Both checks share the codes but not their
 * meaning: a code one accepts can be foreign to the other, which then answers with an internal
 * error, whereas a malformed name is an ordinary failure the user can mend.
 */
#include "client/cmdhelper/session.h"

#include <cstddef>
#include <optional>

namespace vrex::cmdhelper {

bool CheckValidSession(std::string_view text) {
  size_t parts = 0;
  while (true) {
    size_t slash = text.find('/');
    // With no slash left, `slash` is npos and substr takes the whole rest, so "a/b/" yields "a",
    // "b" and then an empty part, which is refused.
    std::string_view part = text.substr(0, slash);
    if (part.empty()) return false;
    ++parts;
    if (slash == std::string_view::npos) break;
    text.remove_prefix(slash + 1);
  }
  return parts == 3;
}

Status CheckArgumentCount(protocol::NumberOfArgumentsType rule,
                          const std::vector<std::string>& arguments) {
  const size_t n = arguments.size();
  bool ok = false;
  switch (rule) {
    case protocol::NoArguments:
      ok = n == 0;
      break;
    case protocol::OneArgument:
      ok = n == 1;
      break;
    case protocol::OneOrMoreArguments:
      ok = n >= 1;
      break;
    case protocol::TwoArguments:
      ok = n == 2;
      break;
    case protocol::TwoOrMoreArguments:
      ok = n >= 2;
      break;
    case protocol::ThreeArguments:
      ok = n == 3;
      break;
    case protocol::ThreeOrMoreArguments:
      ok = n >= 3;
      break;
    default:
      ok = false;
      break;  // AllArguments is a session rule only
  }
  if (!ok) return InternalFail("invalid arguments called");
  return Ok();
}

namespace {

// How many leading arguments the session rule names; nothing for codes that are no session rule.
std::optional<size_t> NamedSessionArguments(protocol::NumberOfArgumentsType rule, size_t count) {
  switch (rule) {
    case protocol::NoArguments:
      return 0;
    case protocol::AllArguments:
      // The one rule that depends on the count; for the fixed ones the caller compares the two.
      return count;
    case protocol::OneArgument:
      return 1;
    case protocol::TwoArguments:
      return 2;
    case protocol::ThreeArguments:
      return 3;
    default:
      return std::nullopt;
  }
}

}  // namespace

Status CheckSessionArguments(protocol::NumberOfArgumentsType rule,
                             const std::vector<std::string>& arguments) {
  std::optional<size_t> named = NamedSessionArguments(rule, arguments.size());
  // Naming an argument that is not there would read past the list: the rule does not fit.
  if (!named || *named > arguments.size()) return InternalFail("invalid session arguments called");
  // Arguments past the named ones go unchecked: OneArgument accepts {"a/b/c", "x"}.
  for (size_t i = 0; i < *named; ++i) {
    if (!CheckValidSession(arguments[i])) return Fail("invalid argument: " + arguments[i]);
  }
  return Ok();
}

}  // namespace vrex::cmdhelper
