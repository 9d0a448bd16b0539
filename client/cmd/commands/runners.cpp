#include "client/cmd/commands/runners.h"

#include "client/authinfo/authinfo.h"
#include "client/cmd/commands/argument_tests.h"
#include "client/cmd/commands/plot_runner.h"
#include "client/cmd/commands/run_runners.h"
#include "client/cmd/commands/testrun_runner.h"
#include "client/cmd/commands/transfer_runners.h"
#include "client/cmdhelper/dispatch.h"
#include "client/cmdhelper/timeout_warning.h"
#include "client/logger/logger.h"
#include "client/util/identity.h"

namespace vrex::cmd::commands {
namespace {

// The account name of the stored login, or the error of whichever step failed.
Result<std::string> OwnAccountName(const cmdhelper::Login& login) {
  Result<const authinfo::AuthInfo*> record = login.Record();
  if (!record) return record.error();
  Result<util::UserIdentity> identity = util::GetUserIDAndLevel(authinfo::GetToken(*record));
  if (!identity) return identity.error();
  return identity->account_name;
}

// RunDatasetPush relies on this exception: with show_limits it returns before it indexes its
// arguments, so a count of 0 does no harm there.
bool CountAccepted(const CommandRow& row, const ClientSwitches& switches, size_t count) {
  // Showing the push limit pushes nothing, so it needs no arguments.
  if (row.then == Then::kDatasetPush && switches.show_limits) return true;
  return row.count.Accepts(count);
}

}  // namespace

Status RunCommand(const cmdhelper::Invocation& invocation, const CommandRow& row,
                  const ClientSwitches& switches, const std::vector<std::string>& arguments) {
  if (!CountAccepted(row, switches, arguments.size()))
    return UsageFail(std::string(row.count_error));

  switch (row.then) {
    case Then::kGroup:
      break;
    case Then::kExecuteInteractive:
      return cmdhelper::ExecuteInteractive(invocation, row.path, arguments);
    case Then::kExecuteInteractiveRaw:
      return cmdhelper::ExecuteInteractive(invocation, row.path, arguments, {.convert = false});
    case Then::kTimeoutBoxExecuteInteractive:
      if (!switches.hide_client_log) cmdhelper::ShowTimeoutWarning();
      return cmdhelper::ExecuteInteractive(invocation, row.path, arguments);
    case Then::kInternal:
      return cmdhelper::Internal(invocation, row.path, arguments);
    case Then::kUserNamesInternal:
      if (!NoneContainsSpace(arguments)) return Fail(std::string(kInvalidUserName));
      return cmdhelper::Internal(invocation, row.path, arguments);
    case Then::kAddressesInternal:
      if (!NoneContainsSpace(arguments)) return Fail(std::string(kInvalidAddress));
      return cmdhelper::Internal(invocation, row.path, arguments);
    case Then::kPermissionUserNamesInternal: {
      Result<std::string> own = OwnAccountName(invocation.login);
      if (!own) return own.error();
      if (!ValidPermissionUserNames(arguments, *own)) return Fail(std::string(kInvalidUserName));
      return cmdhelper::Internal(invocation, row.path, arguments);
    }
    case Then::kPlot:
      return RunPlot(invocation, arguments, switches);
    case Then::kTestRun:
      return RunTestRun(invocation);
    case Then::kRunEntry:
    case Then::kRunConfig:
      return RunWithSourceUpload(invocation, row, arguments, switches);
    case Then::kDatasetPush:
      return RunDatasetPush(invocation, arguments, switches);
    case Then::kDownload:
      return RunDownload(invocation, row.path, arguments, switches);
  }
  return InternalFail(logger::Sprint("no runner for ", row.path));
}

cli::Runner MakeRunner(const cmdhelper::Invocation& invocation, const CommandRow& row,
                       std::shared_ptr<const ClientSwitches> switches) {
  if (row.then == Then::kGroup) return nullptr;
  return [&invocation, &row, switches](cli::Command&, const std::vector<std::string>& arguments) {
    return RunCommand(invocation, row, *switches, arguments);
  };
}

}  // namespace vrex::cmd::commands
