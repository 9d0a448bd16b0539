/*
 * Has the client write its bash and zsh completion scripts, loads them in real shells and checks
 * what those shells then offer or register. The shell tests go through the fixture's RunShell,
 * which keeps the script, the home and the zsh start-up directory in one temporary directory. The
 * last test skips the shell and gives the client a path it cannot open. Bash, its completion
 * library and zsh must be installed at the paths used here.
 */
#include <gtest/gtest.h>

#include "tests/cli/run_vrex.h"

namespace vrex::testing {
namespace {

class CompletionTest : public ::testing::Test {
 protected:
  // Writes the script with the client, then runs `shell -c code` with $SCRIPT set to it.
  ProcessResult RunShell(const std::string& option, const std::vector<std::string>& shell,
                         const std::string& code) {
    std::string script = (dir_.path() / "completion").string();
    auto written = RunVrex({option, script});
    // A non-fatal check, because ASSERT macros cannot be used in a function that returns a value;
    // after a failure the shell still runs.
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out + written.err, "");
    std::vector<std::string> argv = shell;
    // Must come last: the shell vectors end in "-c", which takes the next argument as its code.
    argv.push_back(code);
    ProcessOptions options;
    // Dot files are looked up in the temporary directory, so the user's own settings do not alter
    // the result.
    options.env_set = {"SCRIPT=" + script, "ZDOTDIR=" + dir_.str(), "HOME=" + dir_.str()};
    return RunProcess(argv, options);
  }

  TempDir dir_;
};

// Completes the words in $@ (the last is the one being typed) as bash would after a Tab.
const char* const kBashComplete = R"(
source /usr/share/bash-completion/bash_completion
source "$SCRIPT"
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(( $# - 1 ))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _vrex vrex "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
  echo "[$*] ${COMPREPLY[*]}"
}
)";

TEST_F(CompletionTest, BashCompletesCommandsAndOptions) {
  auto r = RunShell("--generate-autocompletion-bash", {"/bin/bash", "-c"},
                    std::string(kBashComplete) +
                        "complete -p vrex\n"
                        "complete_line vrex ver\n"
                        "complete_line vrex version --\n"
                        "complete_line vrex --t\n"
                        "complete_line vrex --trace he\n"
                        "complete_line vrex help ''\n"
                        "complete_line vrex --generate-autocompletion-zsh ''\n"
                        "complete_line vrex nosuch ver\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Compared whole, so the order of the calls counts. An empty reply still leaves the blank that
  // echo puts after the bracket, and an empty last word leaves one before it, as in "[vrex help ]
  // ".
  EXPECT_EQ(r.out,
            "complete -o default -F _vrex vrex\n"
            "[vrex ver] version\n"
            "[vrex version --] --help\n"
            "[vrex --t] --trace\n"
            "[vrex --trace he] help\n"
            "[vrex help ] \n"                           // help takes no sub-commands of its own
            "[vrex --generate-autocompletion-zsh ] \n"  // a file name: left to the shell
            "[vrex nosuch ver] \n");                    // after an argument no command word follows
}

TEST_F(CompletionTest, ZshScriptLoadsAndRegisters) {
  // compinit has to run before the script is sourced, since it sets up the _comps table read
  // afterwards. "-f" skips the start-up files, and "-u" keeps compinit from stopping to ask about
  // directory ownership.
  auto r = RunShell("--generate-autocompletion-zsh", {"/usr/bin/zsh", "-f", "-c"},
                    "autoload -Uz compinit && compinit -u -d \"$ZDOTDIR/.zcompdump\"\n"
                    "source \"$SCRIPT\"\n"
                    "print -r -- \"registered: $_comps[vrex]\"\n"
                    "__vrex_candidates vrex ver\n"
                    "__vrex_candidates vrex version --\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("registered: _vrex\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("version:Display version information and exit\n"), std::string::npos)
      << r.out;
  // Candidates have the form word:description, and both spellings of the option carry the same
  // description.
  EXPECT_NE(r.out.find("--help:help for version\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("-h:help for version\n"), std::string::npos) << r.out;
}

TEST_F(CompletionTest, UnwritableFileIsAFatalError) {
  for (const auto& [option, function] :
       {std::pair<std::string, std::string>{"--generate-autocompletion-bash",
                                            "GenerateAutoCompletionBash"},
        {"--generate-autocompletion-zsh", "GenerateAutoCompletionZsh"}}) {
    // The directory "missing" is never created, so opening the file fails for either option.
    auto r = RunVrex({option, (dir_.path() / "missing" / "file").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(" level=fatal msg=\"" + function + "() error:open " + dir_.str() +
                         "/missing/file: no such file or directory\"\n"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace vrex::testing
