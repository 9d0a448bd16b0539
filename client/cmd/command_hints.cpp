/*
 * Turns a word or option the parser could not match into at most one warning, by comparing the
 * levels the catalog gives it with the stored login. An unmatched word ends in exactly one of
 * three warnings; an option gets one only when the user's level is the reason. CommandHints wraps
 * both functions as callbacks that share the login by reference.
 */
#include "client/cmd/command_hints.h"

#include <string>
#include <string_view>
#include <vector>

#include "client/cli/suggestions.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmdhelper/level_gates.h"
#include "client/logger/logger.h"
#include "client/util/home.h"
#include "protocol/level_text.h"

namespace vrex::cmd {
namespace {

std::string Quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

std::string YourLevel(uint8_t level) {
  return "; your level is " + std::to_string(level);
}

// "; did you mean 'a', 'b' or 'c'?", or nothing.
std::string DidYouMean(const std::vector<std::string>& names) {
  if (names.empty()) return "";
  std::string text = "; did you mean ";
  for (size_t i = 0; i < names.size(); ++i) {
    // For three names, i = 1 adds a comma and i = 2, the last, adds " or "; for two names i = 1 is
    // already the last.
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += Quoted(names[i]);
  }
  return text + "?";
}

void ExplainUnmatchedWord(const cmdhelper::Login& stored, const cli::Command& reached,
                          const std::string& word) {
  const std::string above = cmdhelper::CatalogPathOf(reached);
  const std::string path = above.empty() ? word : above + " " + word;
  // LevelsPath makes "testrun" look up the levels of "run". A null result skips both catalog
  // answers and leads to the unknown-command warning.
  const protocol::SetUint8* levels = cmdhelper::CommandLevels(commands::LevelsPath(path));
  Result<cmdhelper::LoginState> login = stored.Require();
  if (levels != nullptr && !login) {
    Result<std::string> home = util::GetHomeDir();
    // Failing to find the folder must not lose the hint, so a general phrase takes its place.
    const std::string folder = home ? *home : "the login folder";
    const std::string reason = stored.UnusableReason();
    const std::string what =
        reason.empty() ? "no login is stored in " + folder
                       : "the login stored in " + folder + " cannot be read (" + reason + ")";
    logger::Warning(what, ", and ", Quoted(path), " needs one: run 'vrex login'");
    return;
  }
  // Reading login->level is valid here because, with levels set, a failed login has already
  // returned above.
  if (levels != nullptr && !levels->Contains(login->level)) {
    logger::Warning(Quoted(path), " is for user ", protocol::LevelsText(*levels),
                    YourLevel(login->level));
    return;
  }
  std::vector<std::string> names;
  // Only children of the reached command are candidates, so a hint inside a group stays in that
  // group; their sorted order decides ties.
  for (const cli::Command* c : reached.AvailableChildrenSorted()) names.push_back(c->Name());
  logger::Warning("unknown command ", Quoted(word), " for ", Quoted(reached.CommandPath()),
                  DidYouMean(cli::Suggestions(word, names)));
}

void ExplainUnknownOption(const cmdhelper::Login& stored, const cli::Command& command,
                          const std::string& option) {
  const std::string path = cmdhelper::CatalogPathOf(command);
  const protocol::Flag* flag = cmdhelper::CatalogOption(path, option);
  if (flag == nullptr || flag->GetRequiredLevels() == nullptr) return;
  Result<cmdhelper::LoginState> login = stored.Require();
  // Without a login there is no level to compare, and an allowed level cannot be the reason, so
  // both leave the parser's error to stand alone.
  if (!login || flag->AllowsLevel(login->level)) return;
  const std::string long_form = "--" + flag->GetLongFlag();
  // The long form follows in parentheses only when the user typed another spelling.
  logger::Warning("option ", Quoted(option), option == long_form ? "" : " (" + long_form + ")",
                  " of ", Quoted(path), " is for user ",
                  protocol::LevelsText(*flag->GetRequiredLevels()), YourLevel(login->level));
}

}  // namespace

cli::Explainers CommandHints(const cmdhelper::Login& login) {
  return {[&login](const cli::Command& reached, const std::string& word) {
            ExplainUnmatchedWord(login, reached, word);
          },
          [&login](const cli::Command& command, const std::string& option) {
            ExplainUnknownOption(login, command, option);
          }};
}

}  // namespace vrex::cmd
