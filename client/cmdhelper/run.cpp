#include "client/cmdhelper/run.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "client/cmdhelper/allowed_command.h"
#include "client/cmdhelper/console_text.h"
#include "client/cmdhelper/dispatch.h"
#include "client/cmdhelper/file_checks.h"
#include "client/cmdhelper/hooks.h"
#include "client/cmdhelper/login_state.h"
#include "client/cmdhelper/request_flags.h"
#include "client/cmdhelper/session.h"
#include "client/gitignore/default_ignore_content.h"
#include "client/gitignore/read_patterns.h"
#include "client/logger/logger.h"
#include "client/util/clean_path.h"
#include "client/util/home.h"
#include "protocol/catalog.h"

namespace vrex::cmdhelper {
namespace {
namespace fs = std::filesystem;

Status CheckFile(RunType runType, std::string_view file, const gitignore::Matcher* matcher) {
  if (runType == RunType::kEntry) return entryFileCheck(file, matcher);
  return configFileCheck(file, matcher);
}

}  // namespace

Status Run(const Invocation& invocation, const RunOptions& options) {
  const std::string_view path = options.path;
  const std::vector<std::string>& arguments = options.arguments;
  const RunType runType = options.type;
  Result<LoginState> required = invocation.login.Require();
  if (!required) return required.error();
  const LoginState& login = *required;
  const std::string encoding = authinfo::GetEncoding(login.record);

  Result<protocol::ArgumentsAndFlags*> allowed =
      AllowedCommand(path, login.level, {.missing = Fail("invalid subcommand was called")});
  if (!allowed) return allowed.error();
  protocol::ArgumentsAndFlags* entry = *allowed;
  // Session names are judged as typed.
  if (Status sessions = CheckSessionArguments(entry->NumberOfSessionArguments, arguments);
      !sessions) {
    return sessions;
  }

  if (options.switches.show_default_vrexignore) {
    invocation.out << gitignore::DefaultIgnoreContent << std::flush;
    return Ok();
  }
  if (options.switches.show_limits) {
    authinfo::PrintRunLimits(invocation.out, login.record);
    return Ok();
  }

  if (runType != RunType::kEntry && runType != RunType::kConfig)
    return InternalFail("invalid RunType");
  if (!KnownEncoding(encoding)) return InternalFail("invalid character encoding");

  ::protocol::ExecuteRequest request;
  request.set_command(std::string(path));
  // The arguments travel as UTF-8 like every text of the request: the service can't decode
  // anything else.
  if (Status added = AddConsoleArguments(request, arguments, encoding); !added) return added;
  SetRevisionAndCommandLine(request, encoding, invocation.command_line);

  const char* optionName = runType == RunType::kEntry ? "entry" : "config";
  auto* option = protocol::FindFlagAs<protocol::FlagString>(*entry, optionName);
  const std::string file = option != nullptr ? option->GetValue() : std::string();
  if (file.empty() && path == "run") return Fail("you have to set an entry");
  if (file.empty() && path == "automl run") return Fail("you have to set a config");

  std::string sourceDir;
  std::unique_ptr<gitignore::Matcher> matcher;
  if (!file.empty()) {
    if (Status checked = CheckFile(runType, file, nullptr); !checked) return checked;
    logger::Info(".vrexignore check - start");
    // The directory part, cleaned: "src/x/../train.py" uploads "src".
    sourceDir = util::CleanPath(util::PathToUtf8(util::PathFromUtf8(file).parent_path()));
    std::error_code ec;
    fs::path absolute = fs::absolute(util::PathFromUtf8(sourceDir), ec);
    if (ec) {
      logger::Debug("absolute dir error: ", ec.message());
    } else {
      logger::Debug("absolute dir: ", util::PathToUtf8(absolute));
    }
    Result<std::vector<gitignore::Pattern>> patterns =
        gitignore::ReadPatterns(sourceDir, ".vrexignore", gitignore::DefaultIgnoreContent);
    if (!patterns) return patterns.error();
    logger::Info(".vrexignore check - done");
    logger::Debug(gitignore::SprintPatterns(*patterns));
    matcher = std::make_unique<gitignore::Matcher>(std::move(*patterns));
    if (Status checked = CheckFile(runType, file, matcher.get()); !checked) return checked;
    // The request names the file alone: its directory becomes the upload's root.
    option->SetValue(util::PathToUtf8(util::PathFromUtf8(file).filename()));
  }

  if (Status added = AddFlags(request, login.level, encoding); !added) return added;
  if (!file.empty() && !options.switches.no_verify) {
    if (Status hooked = executeHookfile(file, kPreRunHook); !hooked) return hooked;
  }

  if (Status ran = invocation.service.Run({.record = login.record,
                                           .request = std::move(request),
                                           .sourceDir = std::move(sourceDir),
                                           .hideClientLog = options.switches.hide_client_log,
                                           .matcher = matcher.get()});
      !ran) {
    return ran;
  }

  if (!file.empty()) return executeHookfile(file, kPostRunHook);
  return Ok();
}

}  // namespace vrex::cmdhelper
