#include "client/cmdhelper/prepare.h"

#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/login_state.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/session.h"
#include "client/logger/logger.h"

namespace vrex::cmdhelper {

PreparedRequest prepare(std::string_view path, const std::vector<std::string>& arguments) {
  Result<const authinfo::AuthInfo*> record = authinfo::LoadAuthInfo();
  if (!record.ok()) logger::Fatal(record.error());
  return PreparedRequest{*record,
                         buildRequest(protocol::AvailableCommands(), path, arguments, *record)};
}

::protocol::ExecuteRequest buildRequest(const protocol::Catalog& catalog, std::string_view path,
                                        const std::vector<std::string>& arguments,
                                        const authinfo::AuthInfo* record) {
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(catalog, path);
  if (entry == nullptr) logger::InternalError("invalid subcommand was called");

  Result<uint8_t> level = UserLevel(record);
  if (!level.ok()) logger::Fatal(level.error());
  if (!entry->AllowsLevel(*level)) logger::Fatal("you are not allowed to use this subcommand");

  if (Status count = CheckArgumentCount(entry->NumberOfArguments, arguments); !count) {
    logger::InternalError(count.error().message());
  }
  // Session names are judged as typed, before any conversion.
  if (Status sessions = CheckSessionArguments(entry->NumberOfSessionArguments, arguments);
      !sessions) {
    if (sessions.error().kind() == ErrorKind::kInternal) {
      logger::InternalError(sessions.error().message());
    }
    logger::Fatal(sessions.error());
  }

  const std::string encoding = authinfo::GetEncoding(record);
  if (!KnownEncoding(encoding)) logger::InternalError("invalid character encoding");

  ::protocol::ExecuteRequest request;
  request.set_command(std::string(path));
  for (const std::string& argument : arguments) {
    request.add_arguments(ConsoleTextToUTF8(argument, encoding));
  }
  AddFlags(catalog, request, *level, encoding);
  return request;
}

}  // namespace vrex::cmdhelper
