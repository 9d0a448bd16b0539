// A command line whose words name no command of the user's tree keeps its help (or error) and
// exit status, and gets one warning line on standard error saying why: no usable login, a level
// too low for the command or the option, or an unknown word with what it may have meant.
#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "tests/support/login_record.h"
#include "tests/support/process.h"

namespace vrex::testing {
namespace {

// A login directory as a user may have it.
enum class Stored { kNothing, kCorrupt, kLevel4 };

class LoginFolder {
 public:
  explicit LoginFolder(Stored stored) {
    if (stored == Stored::kCorrupt) WriteFile(dir_.path() / ".vrex_auth", "{\"token\":\n");
    if (stored == Stored::kLevel4) WriteFile(dir_.path() / ".vrex_auth", LoginRecord({.level = 4}));
  }
  ProcessResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{VrexBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.env_set = {"VREX_AUTH_DIR=" + dir_.str()};
    return RunProcess(argv, options);
  }
  std::string str() const { return dir_.str(); }

 private:
  TempDir dir_;
};

// The message of a warning line of the logger, or nothing when `line` is none.
std::optional<std::string> WarningMessage(const std::string& line) {
  static const std::regex kLine(
      R"re(time="\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}" level=warning msg="([^"\\]*)"\n)re");
  std::smatch m;
  if (!std::regex_match(line, m, kLine)) return std::nullopt;
  return m[1].str();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

TEST(HintsTest, OneWarningLineSaysWhyTheWordsNameNoCommand) {
  struct Case {
    Stored stored;
    std::vector<std::string> args;
    int status;
    // Standard output is what these words print without the mistake: a help, or nothing.
    std::optional<std::vector<std::string>> same_output_as;
    std::string warning;  // "{dir}" stands for the login folder
    // Where the parser's own error stands: before the line, or after it (empty: no error).
    std::string error_before = "", error_after = "";
  };
  auto needs = [](const std::string& command) {
    return ", and '" + command + "' needs one: run 'vrex login'";
  };
  const std::vector<Case> cases = {
      // No login: the commands of a login, at any level, say so.
      {Stored::kNothing, {"ps"}, 0, {{}}, "no login is stored in {dir}" + needs("ps")},
      {Stored::kNothing, {"whoami"}, 0, {{}}, "no login is stored in {dir}" + needs("whoami")},
      // Not a catalog command: it has the levels of "run".
      {Stored::kNothing, {"testrun"}, 0, {{}}, "no login is stored in {dir}" + needs("testrun")},
      {Stored::kNothing,
       {"pull", "a/b/1", "x"},
       0,
       {{}},
       "no login is stored in {dir}" + needs("pull")},
      {Stored::kNothing,
       {"sh", "a/b/1", "ls"},
       0,
       {{}},
       "no login is stored in {dir}" + needs("sh")},  // level 0-2 only
      {Stored::kNothing,
       {"run", "-e", "train.py"},
       1,
       std::nullopt,
       "no login is stored in {dir}" + needs("run"),
       "",
       "Error: unknown shorthand flag: 'e' in -e\nUsage:\n  vrex [options]\n"},
      {Stored::kCorrupt,
       {"whoami"},
       0,
       {{}},
       "the login stored in {dir} cannot be read (malformed login record)" + needs("whoami")},
      // A level-4 user: commands and options of other levels.
      {Stored::kLevel4,
       {"dataset", "push", "digits", "./digits"},
       0,
       {{"dataset"}},
       "'dataset push' is for user levels 0-3; your level is 4"},
      {Stored::kLevel4,
       {"ban", "ip", "add", "1.2.3.4"},
       0,
       {{}},
       "'ban' is for user level 0; your level is 4"},
      {Stored::kLevel4,
       {"run", "--target", "t"},
       1,
       std::nullopt,
       "option '--target' of 'run' is for user level 0; your level is 4",
       "Error: unknown flag: --target\nUsage:\n  vrex run [options]\n"},
      {Stored::kLevel4,
       {"pull", "-fv", "a/b/1", "x"},
       1,
       std::nullopt,
       "option '-v' (--verbose) of 'pull' is for user levels 0-2; your level is 4",
       "Error: unknown shorthand flag: 'v' in -v\nUsage:\n  vrex pull [options] SESSION "
       "LOCALPATH\n"},
      // Unknown words, with the user's commands they may mean.
      {Stored::kLevel4, {"pz"}, 0, {{}}, "unknown command 'pz' for 'vrex'; did you mean 'ps'?"},
      {Stored::kLevel4,
       {"lo"},
       0,
       {{}},
       "unknown command 'lo' for 'vrex'; did you mean 'login', 'logout' or 'logs'?"},
      {Stored::kLevel4,
       {"dataset", "serch", "digits"},
       0,
       {{"dataset"}},
       "unknown command 'serch' for 'vrex dataset'; did you mean 'search'?"},
      {Stored::kLevel4, {"xyzzy"}, 0, {{}}, "unknown command 'xyzzy' for 'vrex'"},
      {Stored::kNothing, {"pz"}, 0, {{}}, "unknown command 'pz' for 'vrex'"},
      {Stored::kNothing,
       {"lgin"},
       0,
       {{}},
       "unknown command 'lgin' for 'vrex'; did you mean 'login'?"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    SCOPED_TRACE(line);
    const LoginFolder folder(c.stored);
    const ProcessResult r = folder.Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.same_output_as ? folder.Run(*c.same_output_as).out : "");

    // The error, if any, stays as the parser writes it; the line stands before or after it.
    std::string warning_line = r.err;
    std::string error = "";
    if (!c.error_before.empty()) {
      const size_t last = r.err.rfind('\n', r.err.size() - 2);
      ASSERT_NE(last, std::string::npos) << r.err;
      error = r.err.substr(0, last + 1);
      warning_line = r.err.substr(last + 1);
      EXPECT_EQ(error.rfind(c.error_before, 0), 0u) << r.err;
    } else if (!c.error_after.empty()) {
      const size_t first = r.err.find('\n');
      ASSERT_NE(first, std::string::npos) << r.err;
      warning_line = r.err.substr(0, first + 1);
      error = r.err.substr(first + 1);
      EXPECT_EQ(error.rfind(c.error_after, 0), 0u) << r.err;
    }
    EXPECT_EQ(WarningMessage(warning_line), Replaced(c.warning, "{dir}", folder.str())) << r.err;
  }
}

TEST(HintsTest, NoLineWhereTheWordsNameACommandOrNothingIsShownForThem) {
  const LoginFolder level4(Stored::kLevel4);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version", "sh"},
                                               {"dataset"},
                                               {"help", "sh"},
                                               {"ps", "nosuch"},  // an argument of "ps"
                                               {"run", "--nosuch"}}) {
    SCOPED_TRACE(args[0] + " " + args[1 % args.size()]);
    const ProcessResult r = level4.Run(args);
    EXPECT_EQ(r.err.find("level=warning"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vrex::testing
