#include "client/cmdhelper/prepare.h"

#include "client/cmdhelper/allowed_command.h"
#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/session.h"

namespace vrex::cmdhelper {

Result<PreparedRequest> prepare(const Login& login, std::string_view path,
                                const std::vector<std::string>& arguments) {
  Result<const authinfo::AuthInfo*> record = login.Record();
  if (!record.ok()) return record.error();
  Result<::protocol::ExecuteRequest> request =
      buildRequest(protocol::AvailableCommands(), path, arguments, *record, login.Level());
  if (!request) return request.error();
  return PreparedRequest{*record, std::move(*request)};
}

Result<::protocol::ExecuteRequest> buildRequest(const protocol::Catalog& catalog,
                                                std::string_view path,
                                                const std::vector<std::string>& arguments,
                                                const authinfo::AuthInfo* record,
                                                const Result<uint8_t>& level) {
  Result<const protocol::ArgumentsAndFlags*> allowed = AllowedCommand(catalog, path, level);
  if (!allowed) return allowed.error();
  const protocol::ArgumentsAndFlags* entry = *allowed;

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
  request.set_command(std::string(path));
  if (Status added = AddConsoleArguments(request, arguments, encoding); !added) {
    return added.error();
  }
  if (Status added = AddFlags(catalog, request, *level, encoding); !added) return added.error();
  return request;
}

}  // namespace vrex::cmdhelper
