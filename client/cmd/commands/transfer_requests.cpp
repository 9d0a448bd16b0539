// "dataset push" and the downloads ("dataset pull", "download", "model pull", "pull"): their
// runners build the request themselves and hand it to the upload or download dispatcher.
#include "client/authinfo/authinfo.h"
#include "client/cmd/commands/dataset_rules.h"
#include "client/cmd/commands/transfer_runners.h"
#include "client/cmdhelper/attached_files.h"
#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/dispatch.h"
#include "client/cmdhelper/login_state.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/session.h"
#include "client/logger/logger.h"
#include "protocol/catalog.h"

namespace vrex::cmd::commands {
namespace {

constexpr std::string_view kEvaluationReadError = ": read error";

// The catalog entry of `path`, and the fatal line when the user's level may not use it.
const protocol::ArgumentsAndFlags& AllowedEntry(std::string_view path, uint8_t level) {
  const protocol::ArgumentsAndFlags* entry = protocol::FindCommand(path);
  if (entry == nullptr) logger::InternalError("invalid subcommand was called");
  if (!entry->AllowsLevel(level)) logger::Fatal("not allowed to use this subcommand");
  return *entry;
}

template <typename Kind>
Kind& Option(const protocol::ArgumentsAndFlags& entry, std::string_view name) {
  Kind* option = protocol::FindFlagAs<Kind>(entry, name);
  if (option == nullptr) logger::InternalError(logger::Sprint("no option ", name));
  return *option;
}

// An "eval-metric" naming a file (anything but "mse" and "accuracy") sends that file along as
// "evaluation.py"; the option then says "custom".
void AttachEvaluationFile(const protocol::ArgumentsAndFlags& entry,
                          ::protocol::ExecuteRequest& request, std::string_view encoding) {
  auto& metric = Option<protocol::FlagString>(entry, "eval-metric");
  if (metric.GetValue() == "mse" || metric.GetValue() == "accuracy") return;
  Result<std::string> content = cmdhelper::ReadAttachedFile(
      cmdhelper::ConsoleTextToUTF8(metric.GetValue(), encoding), cmdhelper::kEvaluationFileName,
      cmdhelper::kEvaluationWrongName, kEvaluationReadError);
  if (!content.ok()) logger::Fatal(content.error());
  auto* file = request.add_files();
  file->set_name(std::string(cmdhelper::kEvaluationFileName));
  file->set_content(std::move(content).value());
  metric.SetValue("custom");
}

}  // namespace

Status RunDatasetPush(const std::vector<std::string>& arguments, const ClientSwitches& switches) {
  const cmdhelper::LoginState login = cmdhelper::RequireLogin();
  const protocol::ArgumentsAndFlags& entry = AllowedEntry("dataset push", login.level);
  if (switches.show_limits) {
    authinfo::PrintDatasetPushLimits(login.record);
    return Ok();
  }
  const std::string& dataset = arguments.at(0);
  const std::string& localPath = arguments.at(1);
  checkDatasetName(dataset);
  checkDatasetTag(Option<protocol::FlagString>(entry, "tags").GetValue());

  const std::string encoding = authinfo::GetEncoding(login.record);
  if (!cmdhelper::KnownEncoding(encoding)) logger::InternalError("invalid character encoding");
  ::protocol::ExecuteRequest request;
  request.set_command("dataset push");
  AttachEvaluationFile(entry, request, encoding);
  cmdhelper::AddFlags(request, login.level, encoding);
  request.add_arguments(dataset);

  const auto& preMount = Option<protocol::FlagString>(entry, "pre-mount");
  const bool preMountGiven = preMount.GetValue() != preMount.GetDefaultValue();
  if (!preMountGiven) ShowNFSDatasetHelpMessage();
  cmdhelper::UploadDataset(login.record, std::move(request), localPath, preMountGiven,
                           Option<protocol::FlagBool>(entry, "leaderboard").GetValue());
  return Ok();
}

Status RunDownload(std::string_view path, const std::vector<std::string>& arguments,
                   const ClientSwitches& switches) {
  const cmdhelper::LoginState login = cmdhelper::RequireLogin();
  if (path != "dataset pull" && !cmdhelper::CheckValidSession(arguments.at(0))) {
    logger::Fatal("invalid argument: ", arguments.at(0));
  }
  AllowedEntry(path, login.level);
  const std::string encoding = authinfo::GetEncoding(login.record);
  if (!cmdhelper::KnownEncoding(encoding)) logger::InternalError("invalid character encoding");

  ::protocol::ExecuteRequest request;
  request.set_command(std::string(path));
  cmdhelper::AddFlags(request, login.level, encoding);
  // Every argument but the destination: the dataset, or the session and any checkpoints.
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    request.add_arguments(cmdhelper::ConsoleTextToUTF8(arguments[i], encoding));
  }
  cmdhelper::DownloadFiles(login.record, std::move(request), arguments.back(), switches.force);
  return Ok();
}

}  // namespace vrex::cmd::commands
