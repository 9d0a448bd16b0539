// The completion scripts in the shells themselves: loaded the way each shell finds them, then
// asked what a Tab offers, for a user of the level the script was written for.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/run_vrex.h"
#include "tests/support/login_record.h"

#ifndef VREX_POWERSHELL_PARSER_DIR
#define VREX_POWERSHELL_PARSER_DIR ""
#define VREX_POWERSHELL_SYNTAX_CHECK ""
#endif

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;

// Writes `path`, making the folders it lies in first.
void WriteFileInNewFolders(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  WriteFile(path, text);
}

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A project folder to complete file names in, and vrex on PATH (fish loads a command's
    // completions only for a command it finds).
    WriteFileInNewFolders(dir_.path() / "project" / "train.py", "print(1)\n");
    WriteFileInNewFolders(dir_.path() / "project" / "notes.txt", "x\n");
    WriteFileInNewFolders(dir_.path() / "project" / "src" / "model.py", "x\n");
    fs::create_directories(dir_.path() / "bin");
    fs::create_symlink(BuildFile("vrex"), dir_.path() / "bin" / "vrex");
  }

  // Writes the script of `option` with the client, logged in at `level` (or logged out when
  // negative), to `file` below the test's home folder.
  fs::path WriteScript(const std::string& option, int level, const std::string& file) {
    TempDir auth;
    if (level >= 0) {
      Login login;
      login.level = level;
      WriteFileInNewFolders(auth.path() / ".vrex_auth", LoginRecord(login) + "\n");
    }
    fs::path script = home() / file;
    fs::create_directories(script.parent_path());
    ProcessOptions options;
    options.env_set = {"VREX_AUTH_DIR=" + auth.str()};
    auto written = RunProcess({BuildFile("vrex"), option, script.string()}, options);
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(written.out + written.err, "");
    return script;
  }

  // Runs a shell in the project folder with the test's home folder.
  ProcessResult RunShell(const std::vector<std::string>& argv) {
    ProcessOptions options;
    options.cwd = (dir_.path() / "project").string();
    options.env_set = {"HOME=" + home().string(), "ZDOTDIR=" + home().string(),
                       "XDG_DATA_HOME=" + (home() / ".local" / "share").string(),
                       "XDG_CONFIG_HOME=" + (home() / ".config").string(),
                       "PATH=" + (dir_.path() / "bin").string() + ":/usr/bin:/bin"};
    options.env_unset = {"XDG_DATA_DIRS", "BASH_COMPLETION_USER_DIR"};
    return RunProcess(argv, options);
  }

  fs::path home() const { return dir_.path() / "home"; }

  TempDir dir_;
};

// The lines asked about, for a user of level 0 and one of level 4, and what each shell offers.
// "help" completes command words; a level-4 user has no "download" (levels 0-2) and no "dataset
// push" (levels 0-3); "-e" of "run" offers folders and Python files; choices are offered.
struct Case {
  int level;
  std::string line;  // the words typed, the last one being completed
  std::string bash;  // COMPREPLY, blank-separated
  std::string fish;  // the words fish offers (without descriptions), blank-separated
  std::string zsh;   // the words zsh's completion system offers, sorted
};
const Case kCases[] = {
    {4, "vrex ver", "version", "version", "version"},
    {4, "vrex help d", "dataset diff", "dataset diff", "dataset diff"},
    {0, "vrex help d", "dataset diff download", "dataset diff download", "dataset diff download"},
    {4, "vrex help dataset ", "board fs ls search", "board fs ls search", "board fs ls search"},
    {0, "vrex help dataset p", "pull push", "pull push", "pull push"},
    {4, "vrex help zq", "", "", ""},
    {4, "vrex run -e ", "src train.py", "src/ train.py", "src train.py"},
    {4, "vrex run --entry src/", "src/model.py", "src/model.py", "model.py src"},
    {4, "vrex run --gpu", "--gpus", "--gpus", "--gpus"},
    {0, "vrex run --gpu-model ", "P40 V100", "P40 V100", "P40 V100"},
    {0, "vrex run --gpu-model V", "V100", "V100", "V100"},
    {4, "vrex login -e ", "CP949 UTF-8", "CP949 UTF-8", "CP949 UTF-8"},
    {4, "vrex --trace ps --j", "--json-return", "--json-return", "--json-return"},
    // Where any word goes, the shell's own file names (bash: -o default, after an empty reply).
    {4, "vrex logs ", "", "notes.txt src/ train.py", "notes.txt src train.py"},
    {4, "vrex nosuch ver", "", "", ""},
    {4, "vrex nosuch t", "", "train.py", "train.py"},
    {4, "vrex --generate-autocompletion-fi", "--generate-autocompletion-fish",
     "--generate-autocompletion-fish", "--generate-autocompletion-fish"},
};

std::string Words(const std::string& line) {
  std::string out;
  bool quote = false;
  for (char c : line) {
    if (c == ' ') {
      out += quote ? "' " : "";
      quote = false;
      continue;
    }
    if (!quote) out += "'";
    quote = true;
    out.push_back(c);
  }
  out += quote ? "'" : " ''";
  return out;
}

TEST_F(CompletionTest, BashWithBashCompletionLoadsTheInstalledScriptAndCompletes) {
  for (int level : {0, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Where an installation into ~/.local puts it, found by bash-completion on the first Tab.
    WriteScript("--generate-autocompletion-bash", level,
                ".local/share/bash-completion/completions/vrex");
    WriteFileInNewFolders(home() / ".bashrc",
                          "source /usr/share/bash-completion/bash_completion\n");
    std::string code =
        "complete -p vrex 2>/dev/null && echo 'loaded too early'\n"
        "_completion_loader vrex\n"  // what bash-completion's default completion does
        "complete -p vrex\n"
        "function=$(complete -p vrex | sed 's/.* -F \\([^ ]*\\) .*/\\1/')\n"
        "complete_line() {\n"
        "  COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 ))\n"
        "  COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()\n"
        "  \"$function\" vrex \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "  echo \"[$*] ${COMPREPLY[*]}\"\n"
        "}\n";
    std::string expected = "complete -o default -F _vrex vrex\n";
    for (const Case& c : kCases) {
      if (c.level != level) continue;
      code += "complete_line " + Words(c.line) + "\n";
      expected += "[" + c.line + "] " + c.bash + "\n";
    }
    auto r = RunShell({"/bin/bash", "-i", "-c", code});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(CompletionTest, FishLoadsTheInstalledScriptAndCompletes) {
  for (int level : {0, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    // Where an installation into ~/.local puts it.
    WriteScript("--generate-autocompletion-fish", level,
                ".local/share/fish/vendor_completions.d/vrex.fish");
    std::string code;
    std::string expected;
    for (const Case& c : kCases) {
      if (c.level != level) continue;
      std::string line = c.line;
      code += "echo '[" + line + "]' (complete -C '" + line +
              "' | string replace -r '\\t.*' '' | string join ' ')\n";
      expected += "[" + line + "]" + (c.fish.empty() ? "" : " " + c.fish) + "\n";
    }
    auto r = RunShell({"/usr/bin/fish", "-c", code});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, expected);
  }
  // Descriptions come along.
  auto r = RunShell({"/usr/bin/fish", "-c", "complete -C 'vrex ver'"});
  EXPECT_EQ(r.out, "version\tDisplay version information and exit\n");
}

// A real Tab in an interactive zsh on a pseudo-terminal (zpty), with the script found on fpath
// by compinit; compadd is wrapped to print the words each call adds.
const char* const kZshDriver = R"ZSH(
zmodload zsh/zpty
zpty z zsh -f -i
zpty -w z "PS1='' LISTMAX=100000; fpath=(\"$HOME/zsh\" \$fpath)"
zpty -w z 'autoload -Uz compinit && compinit -u -d "$HOME/.zcompdump"'
zpty -w z 'compadd() { local -a hits; builtin compadd -O hits "$@"; (( $#hits )) && print -r -- "<<$hits>>"; builtin compadd "$@" }'
# Tab ends with a mark, so that the next keys are typed only once completion is over: keys
# typed ahead of a completion may change what the line editor does with it.
zpty -w z "marked-complete() { zle expand-or-complete; print -rn -- '@@TAB''DONE@@' }; zle -N marked-complete; bindkey '^I' marked-complete"
zpty -w z "print -r -- regis''tered: \$_comps[vrex]; print -r -- E''ND0"
zpty -r z out '*END0*'
print -r -- ${(M)${(f)${out//$'\r'/}}:#registered: *}
n=0
offer() {  # offer LINE: the words a Tab after LINE offers, sorted, once each
  local out rest
  local -a hits
  (( n++ ))
  zpty -w -n z "$1"$'\t'
  zpty -r z out '*@@TABDONE@@*'
  zpty -w -n z $'\C-u'"print -r -- E''ND$n"$'\n'
  zpty -r z rest "*END$n*"
  hits=(${(M)${(f)${out//$'\r'/}}:#*<<*>>*})
  hits=(${(ou)=${${hits#*<<}%>>*}})
  print -r -- "[$1]${hits:+ $hits}"
}
)ZSH";

TEST_F(CompletionTest, ZshFindsTheScriptOnFpathThroughCompinitAndCompletes) {
  for (int level : {0, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    WriteScript("--generate-autocompletion-zsh", level, "zsh/_vrex");
    std::string code = kZshDriver;
    std::string expected = "registered: _vrex\n";
    for (const Case& c : kCases) {
      if (c.level != level) continue;
      code += "offer '" + c.line + "'\n";
      expected += "[" + c.line + "]" + (c.zsh.empty() ? "" : " " + c.zsh) + "\n";
    }
    code += "zpty -d z\n";
    auto r = RunShell({"/usr/bin/zsh", "-f", "-c", code});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
  }
}

TEST_F(CompletionTest, PowerShellScriptParsesAndRegistersForBothNames) {
  const std::string parser = VREX_POWERSHELL_PARSER_DIR;
  ASSERT_TRUE(fs::exists(fs::path(parser) / "node_modules" / "web-tree-sitter"))
      << "no PowerShell parser in \"" << parser << "\": run scripts/install-deps";
  for (int level : {-1, 0, 4}) {
    SCOPED_TRACE("level " + std::to_string(level));
    fs::path script = WriteScript("--generate-autocompletion-powershell", level, "vrex.ps1");
    auto r =
        RunProcess({"/usr/bin/env", "node", VREX_POWERSHELL_SYNTAX_CHECK, parser, script.string()});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "syntax ok\n");
    std::string text = ReadFile(script);
    EXPECT_NE(text.find("Register-ArgumentCompleter -Native -CommandName 'vrex', 'vrex.exe' "),
              std::string::npos);
    EXPECT_NE(text.find("$__vrex_ValueChoices['vrex login -e'] = @('CP949', 'UTF-8')\n"),
              std::string::npos);
    if (level == 0) {
      EXPECT_NE(text.find("$__vrex_ValueChoices['vrex run --gpu-model'] = @('P40', 'V100')\n"),
                std::string::npos);
      EXPECT_NE(text.find("$__vrex_ValueFiles['vrex run -e'] = '*.py'\n"), std::string::npos);
    }
  }
}

TEST_F(CompletionTest, UnwritableFileIsAFatalError) {
  for (const auto& [option, function] :
       {std::pair<std::string, std::string>{"--generate-autocompletion-bash",
                                            "GenerateAutoCompletionBash"},
        {"--generate-autocompletion-zsh", "GenerateAutoCompletionZsh"},
        {"--generate-autocompletion-fish", "GenerateAutoCompletionFish"},
        {"--generate-autocompletion-powershell", "GenerateAutoCompletionPowerShell"}}) {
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
