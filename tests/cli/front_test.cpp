/*
 * Pins down what the client prints, on which stream and with which exit status, before a login
 * matters: root help, version text, trace line and option errors. The tests start a built binary
 * through RunVrex or RunVariant, which give each process a fresh, empty login directory, so no run
 * depends on a stored login or on another test. The captured result then goes to ExpectRootHelp or
 * ExpectVersionText where several command lines share an expected text, or is compared in place.
 * Variant binaries cover behavior fixed at build time, such as a preconfigured connection or
 * documentation links.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/run_vrex.h"

namespace vrex::testing {
namespace {

// The end of the root help; the commands listed above it grow as commands are added.
const char* const kRootHelpEnd =
    "\n"
    "Options:\n"
    "      --generate-autocompletion-bash string\n"
    "      --generate-autocompletion-zsh string\n"
    "  -h, --help                                  help for vrex\n"
    "      --nocolor\n"
    "      --trace\n"
    "      --version                               display version information and exit\n"
    "\n"
    "Use \"vrex [command] --help\" for more information about a command.\n";

const char* const kVersionHelp =
    "Display version information and exit\n"
    "\n"
    "Usage:\n"
    "  vrex version\n"
    "\n"
    "Options:\n"
    "  -h, --help   help for version\n";

// The size check must come first: the sizes are unsigned, so a text shorter than the ending would
// wrap the subtraction to a huge offset and make compare throw.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Checks the start, two command rows and the end, so the list between them may grow. Standard
// error is left to the caller, because an unknown word or --trace writes there while the help
// stays the same.
void ExpectRootHelp(const ProcessResult& r) {
  EXPECT_EQ(r.status, 0);
  // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
  // "starts with".
  EXPECT_EQ(r.out.rfind("Usage:\n  vrex [options]\n  vrex [command]\n\nAvailable Commands:\n", 0),
            0u)
      << r.out;
  // The " +" accepts any padding, since the column width follows the longest command name listed.
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\n  help +Help about any command\n"))) << r.out;
  EXPECT_TRUE(
      std::regex_search(r.out, std::regex("\n  version +Display version information and exit\n")))
      << r.out;
  EXPECT_TRUE(EndsWith(r.out, kRootHelpEnd)) << r.out;
  EXPECT_EQ(r.out.find("Flags:"), std::string::npos);
  EXPECT_EQ(r.out.find("Document URL for"), std::string::npos);
}

// The connection line is a parameter because it is the only one of the six lines that the callers
// expect to differ between binaries.
void ExpectVersionText(const ProcessResult& r, const std::string& connection_line) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  auto lines = Lines(r.out);
  // An ASSERT, because the checks below index lines[0] to lines[5]. It leaves only this helper;
  // the calling test goes on.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  // The UTC offset must be numeric: 2024-05-01T09:30:00+09:00 matches, the same time ending in "Z"
  // does not.
  EXPECT_TRUE(std::regex_match(lines[0],
                               std::regex(R"(Built: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)")))
      << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\S+ \S*\d\S*)")))
      << lines[1];  // tool chain, version
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(\S.* amd64)"))) << lines[2];
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(R"(\S.* linux)"))) << lines[3];
  // Needs the full 40-digit lowercase hash; an abbreviated one fails.
  EXPECT_TRUE(std::regex_match(lines[4],
                               std::regex(R"(Revision: [0-9a-f]{40} \((not-modified|modified)\))")))
      << lines[4];
  EXPECT_EQ(lines[5], connection_line);
}

// An unknown first word still exits with 0 and prints the help. In the last case "version" follows
// it and must not be run.
TEST(FrontTest, RootHelpWithoutArgumentsForHelpAndForAnUnknownWord) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{},
                                               {"help"},
                                               {"--help"},
                                               {"-h"},
                                               {"nosuchword"},
                                               {"nosuchword", "version"}}) {
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    auto r = RunVrex(args);
    ExpectRootHelp(r);
    // The unknown word also gets its warning line (the cases are tests/commands/hints_test.cpp).
    const bool unknown = !args.empty() && args[0] == "nosuchword";
    // regex_match covers the whole text, so the empty pattern demands an empty standard error for
    // the known forms, and the other pattern exactly one warning line.
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex(unknown ? "time=\"[^\"]*\" level=warning msg=\"unknown command "
                                    "'nosuchword' for 'vrex'\"\n"
                                  : "")))
        << r.err;
  }
}

// The fish and PowerShell completion options are accepted but not listed: the help, and the
// usage after an error, stay byte for byte what they were with bash and zsh alone.
TEST(FrontTest, HiddenCompletionOptionsLeaveTheRootHelpAsItWas) {
  // The complete list of commands can be spelled out here because the run has no login, which
  // leaves just these four.
  const std::string help =
      "Usage:\n"
      "  vrex [options]\n"
      "  vrex [command]\n"
      "\n"
      "Available Commands:\n"
      "  help    Help about any command\n"
      "  login   Login\n"
      "  logout  Logout\n"
      "  version Display version information and exit\n" +
      std::string(kRootHelpEnd);
  auto r = RunVrex({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, help);
  auto error = RunVrex({"--nosuch"});
  EXPECT_EQ(error.status, 1);
  // On an option error the same help moves to standard error, followed by one extra newline.
  EXPECT_EQ(error.err, "Error: unknown flag: --nosuch\n" + help + "\n");
  TempDir dir;
  for (const char* option :
       {"--generate-autocompletion-fish", "--generate-autocompletion-powershell"}) {
    auto written = RunVrex({option, (dir.path() / "script").string()});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out + written.err, "");
  }
}

TEST(FrontTest, VersionTextFromTheOptionAndTheCommand) {
  auto option = RunVrex({"--version"});
  ExpectVersionText(option, "Preconfigured connection:");
  // The surplus words "x" and "y" are ignored rather than rejected.
  auto command = RunVrex({"version", "x", "y"});
  ExpectVersionText(command, "Preconfigured connection:");
  EXPECT_EQ(command.out, option.out);
  // The version option wins over whatever follows it.
  auto before_word = RunVrex({"--version", "ps"});
  EXPECT_EQ(before_word.out, option.out);
  EXPECT_EQ(before_word.status, 0);
}

TEST(FrontTest, ShippedPreconfigurationShowsItsConnection) {
  ExpectVersionText(RunVariant("vrex-preconf", {"--version"}),
                    "Preconfigured connection: localhost:10001");
}

// The three command lines would otherwise end differently (version text, an option error with
// status 1, help). The same status 2 and message for all of them shows that the check runs before
// any parsing.
TEST(FrontTest, HostWithoutCertificateStopsBeforeTheCommandLine) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--nosuch"}, {"help"}}) {
    auto r = RunVariant("vrex-preconf-nocert", args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "invalid preconf values\n");
    EXPECT_EQ(r.out, "");
  }
}

TEST(FrontTest, HelpOfACommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help", "version"}, {"version", "--help"}, {"version", "-h"}}) {
    auto r = RunVrex(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kVersionHelp);
    EXPECT_EQ(r.err, "");
  }
}

TEST(FrontTest, TraceLogsFirst) {
  auto r = RunVrex({"--trace", "version"});
  EXPECT_EQ(r.status, 0);
  // Matching all of standard error proves that the trace line is the only one; the version text
  // stays on standard output.
  EXPECT_TRUE(std::regex_match(
      r.err,
      std::regex(
          R"(time="\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}" level=debug msg="trace mode on"\n)")))
      << r.err;
  EXPECT_EQ(Lines(r.out).size(), 6u);

  auto root = RunVrex({"--trace"});
  ExpectRootHelp(root);
  EXPECT_EQ(root.err.rfind("time=", 0), 0u);
  EXPECT_NE(root.err.find("level=debug msg=\"trace mode on\"\n"), std::string::npos);
}

TEST(FrontTest, ErrorForms) {
  // Unlike kVersionHelp, the usage after an error omits the description line.
  const std::string version_usage =
      "Usage:\n  vrex version\n\nOptions:\n  -h, --help   help for version\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      // An option error of the selected command: its usage follows.
      {{"version", "--nosuch"}, "Error: unknown flag: --nosuch\n" + version_usage + "\n"},
      {{"version", "-x"}, "Error: unknown shorthand flag: 'x' in -x\n" + version_usage + "\n"},
      // Global options belong before the first command word.
      {{"version", "--trace"}, "Error: unknown flag: --trace\n" + version_usage + "\n"},
      // An option error on the way down: a pointer to the root's help.
      {{"--nosuch", "version"}, "Error: unknown flag: --nosuch\nRun 'vrex --help' for usage.\n"},
      {{"--trace=maybe", "version"},
       "Error: invalid argument \"maybe\" for \"--trace\" flag: parsing \"maybe\": invalid syntax\n"
       "Run 'vrex --help' for usage.\n"},
  };
  for (const auto& c : cases) {
    // Reads args[1], so each case needs at least two arguments.
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    auto r = RunVrex(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // The root's own option error carries the root usage.
  auto r = RunVrex({"--generate-autocompletion-bash"});
  EXPECT_EQ(r.status, 1);
  // Only the start and the end are compared, leaving out the command list between them.
  EXPECT_EQ(r.err.rfind("Error: flag needs an argument: --generate-autocompletion-bash\nUsage:\n  "
                        "vrex [options]\n",
                        0),
            0u)
      << r.err;
  EXPECT_TRUE(EndsWith(r.err, std::string(kRootHelpEnd) + "\n")) << r.err;
}

TEST(FrontTest, DocumentationLinksEndEveryUsageText) {
  auto root = RunVariant("vrex-doclinks", {});
  EXPECT_EQ(root.status, 0);
  // The link itself is matched as any run of non-blank characters, so changing its target does not
  // break the test.
  EXPECT_TRUE(std::regex_search(
      root.out, std::regex("\nUse \"vrex \\[command\\] --help\" for more information "
                           "about a command\\.\n\nDocument URL for vrex:\n  \\S+\n$")))
      << root.out;
  // After an error the link still closes the usage, now on standard error and before the extra
  // newline.
  auto version = RunVariant("vrex-doclinks", {"version", "--nosuch"});
  EXPECT_EQ(version.status, 1);
  EXPECT_TRUE(std::regex_search(
      version.err, std::regex("help for version\n\nDocument URL for vrex version:\n  \\S+\n\n$")))
      << version.err;
}

}  // namespace
}  // namespace vrex::testing
