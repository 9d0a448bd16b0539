/*
 * Builds the request of one catalog command from the stored login, the typed arguments and the
 * current option values. prepare loads the record and passes it to buildRequest, which runs its
 * checks in a fixed order and returns the first failure, so the order decides which message the
 * user sees. The request is a local value until the last step succeeds, so no half-filled one gets
 * out.
 */
#include "client/cmdhelper/prepare.h"

#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/login_state.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/session.h"

namespace vrex::cmdhelper {

Result<PreparedRequest> prepare(std::string_view path, const std::vector<std::string>& arguments) {
  Result<const authinfo::AuthInfo*> record = authinfo::LoadAuthInfo();
  if (!record.ok()) return record.error();
  Result<::protocol::ExecuteRequest> request =
      buildRequest(protocol::AvailableCommands(), path, arguments, *record);
  if (!request) return request.error();
  return PreparedRequest{*record, std::move(*request)};
}

Result<::protocol::ExecuteRequest> buildRequest(const protocol::Catalog& catalog,
                                                std::string_view path,
                                                const std::vector<std::string>& arguments,
                                                const authinfo::AuthInfo* record) {
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(catalog, path);
  // An internal error: the path comes from the program's own commands, and the tests below read
  // this entry.
  if (entry == nullptr) return InternalFail("invalid subcommand was called");

  Result<uint8_t> level = UserLevel(record);
  if (!level.ok()) return level.error();
  // Judged before the argument count, so a user without the right level gets this answer whatever
  // was typed.
  if (!entry->AllowsLevel(*level)) return Fail("you are not allowed to use this subcommand");

  if (Status count = CheckArgumentCount(entry->NumberOfArguments, arguments); !count) {
    return count.error();
  }
  // Session names are judged as typed, before any conversion.
  if (Status sessions = CheckSessionArguments(entry->NumberOfSessionArguments, arguments);
      !sessions) {
    return sessions.error();
  }

  const std::string encoding = authinfo::GetEncoding(record);
  if (!KnownEncoding(encoding)) return InternalFail("invalid character encoding");

  ::protocol::ExecuteRequest request;
  // Must come before AddFlags, which finds the options through request.command().
  request.set_command(std::string(path));
  if (Status added = AddConsoleArguments(request, arguments, encoding); !added) {
    return added.error();
  }
  // The level read from the token also decides which options are looked at.
  if (Status added = AddFlags(catalog, request, *level, encoding); !added) return added.error();
  return request;
}

}  // namespace vrex::cmdhelper
