#include "client/cmd/commands/transfer_runners.h"

#include "client/authinfo/authinfo.h"
#include "client/cmd/commands/dataset_rules.h"
#include "client/cmdhelper/allowed_command.h"
#include "client/cmdhelper/attached_files.h"
#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/dispatch.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/session.h"
#include "client/logger/logger.h"
#include "protocol/catalog.h"

namespace vrex::cmd::commands {
namespace {

constexpr std::string_view kEvaluationReadError = ": read error";

// The catalog entry of `path`, or the error when the user's level may not use it.
Result<protocol::ArgumentsAndFlags*> AllowedEntry(std::string_view path, uint8_t level) {
  return cmdhelper::AllowedCommand(path, level,
                                   {.not_allowed = Fail("not allowed to use this subcommand")});
}

template <typename Kind>
Result<Kind*> Option(const protocol::ArgumentsAndFlags& entry, std::string_view name) {
  Kind* option = protocol::FindFlagAs<Kind>(entry, name);
  if (option == nullptr) return InternalFail(logger::Sprint("no option ", name));
  return option;
}

// An "eval-metric" naming a file (anything but "mse" and "accuracy") sends that file along as
// "evaluation.py"; the option then says "custom".
Status AttachEvaluationFile(const protocol::ArgumentsAndFlags& entry,
                            ::protocol::ExecuteRequest& request, std::string_view encoding) {
  Result<protocol::FlagString*> option = Option<protocol::FlagString>(entry, "eval-metric");
  if (!option) return option.error();
  protocol::FlagString& metric = **option;
  if (metric.GetValue() == "mse" || metric.GetValue() == "accuracy") return Ok();
  Result<std::string> path = cmdhelper::ConsoleTextToUTF8(metric.GetValue(), encoding);
  if (!path) return path.error();
  Result<std::string> content = cmdhelper::ReadAttachedFile(
      *path, cmdhelper::kEvaluationFileName, cmdhelper::kEvaluationWrongName, kEvaluationReadError);
  if (!content.ok()) return content.error();
  auto* file = request.add_files();
  file->set_name(std::string(cmdhelper::kEvaluationFileName));
  file->set_content(std::move(content).value());
  metric.SetValue("custom");
  return Ok();
}

}  // namespace

Status RunDatasetPush(const cmdhelper::Invocation& invocation,
                      const std::vector<std::string>& arguments, const ClientSwitches& switches) {
  const Result<cmdhelper::LoginState> required = invocation.login.Require();
  if (!required) return required.error();
  const cmdhelper::LoginState& login = *required;
  Result<protocol::ArgumentsAndFlags*> allowed = AllowedEntry("dataset push", login.level);
  if (!allowed) return allowed.error();
  const protocol::ArgumentsAndFlags& entry = **allowed;
  if (switches.show_limits) {
    authinfo::PrintDatasetPushLimits(invocation.out, login.record);
    return Ok();
  }
  const std::string& dataset = arguments.at(0);
  const std::string& localPath = arguments.at(1);
  if (Status checked = checkDatasetName(dataset); !checked) return checked;
  Result<protocol::FlagString*> tags = Option<protocol::FlagString>(entry, "tags");
  if (!tags) return tags.error();
  if (Status checked = checkDatasetTag((*tags)->GetValue()); !checked) return checked;

  const std::string encoding = authinfo::GetEncoding(login.record);
  if (!cmdhelper::KnownEncoding(encoding)) return InternalFail("invalid character encoding");
  ::protocol::ExecuteRequest request;
  request.set_command("dataset push");
  if (Status attached = AttachEvaluationFile(entry, request, encoding); !attached) return attached;
  if (Status added = cmdhelper::AddFlags(request, login.level, encoding); !added) return added;
  request.add_arguments(dataset);

  Result<protocol::FlagString*> preMount = Option<protocol::FlagString>(entry, "pre-mount");
  if (!preMount) return preMount.error();
  const bool preMountGiven = (*preMount)->GetValue() != (*preMount)->GetDefaultValue();
  Result<protocol::FlagBool*> leaderboard = Option<protocol::FlagBool>(entry, "leaderboard");
  if (!leaderboard) return leaderboard.error();
  if (!preMountGiven) ShowNFSDatasetHelpMessage();
  return cmdhelper::UploadDataset(invocation, {.record = login.record,
                                               .request = std::move(request),
                                               .localPath = localPath,
                                               .preMountGiven = preMountGiven,
                                               .leaderboard = (*leaderboard)->GetValue()});
}

Status RunDownload(const cmdhelper::Invocation& invocation, std::string_view path,
                   const std::vector<std::string>& arguments, const ClientSwitches& switches) {
  const Result<cmdhelper::LoginState> required = invocation.login.Require();
  if (!required) return required.error();
  const cmdhelper::LoginState& login = *required;
  if (path != "dataset pull" && !cmdhelper::CheckValidSession(arguments.at(0))) {
    return Fail("invalid argument: " + arguments.at(0));
  }
  if (Result<protocol::ArgumentsAndFlags*> allowed = AllowedEntry(path, login.level); !allowed) {
    return allowed.error();
  }
  const std::string encoding = authinfo::GetEncoding(login.record);
  if (!cmdhelper::KnownEncoding(encoding)) return InternalFail("invalid character encoding");

  ::protocol::ExecuteRequest request;
  request.set_command(std::string(path));
  if (Status added = cmdhelper::AddFlags(request, login.level, encoding); !added) return added;
  // Every argument but the destination: the dataset, or the session and any checkpoints.
  if (Status added = cmdhelper::AddConsoleArguments(
          request, std::span(arguments).first(arguments.size() - 1), encoding);
      !added) {
    return added;
  }
  return cmdhelper::DownloadFiles(invocation, {.record = login.record,
                                               .request = std::move(request),
                                               .localPath = arguments.back(),
                                               .force = switches.force});
}

}  // namespace vrex::cmd::commands
