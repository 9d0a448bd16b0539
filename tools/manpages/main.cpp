// vrex-manpages OUTDIR VERSION [README]: writes the manual pages of the command tree a level-0
// user has (the most privileged level offers every command) into OUTDIR: vrex.1 and one page per
// command, each with the user levels the catalog gives it and its options, and with the command
// lines of README's guide as its examples. The login record that decides the level comes from
// VREX_AUTH_DIR, as for the client.
// vrex-manpages --readme README [--check]: writes the README's section on user levels from the
// catalog (between its two markers), or with --check only tells whether it is up to date.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/cli/execute.h"
#include "client/cmd/command_tree.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmdhelper/invocation.h"
#include "client/cmdhelper/level_gates.h"
#include "client/rpc/service.h"
#include "protocol/catalog.h"
#include "tools/manpages/descriptions.h"
#include "tools/manpages/levels.h"
#include "tools/manpages/man_page.h"

namespace {

namespace fs = std::filesystem;
using vrex::cli::Command;

// Source-tree uploads: their pages describe the ignore and hook files.
// The root's page describes them too.
bool UsesSource(const Command& command) {
  if (command.Parent() == nullptr) return true;
  const vrex::cmd::commands::CommandRow* row =
      vrex::cmd::commands::FindCommandRow(vrex::cmdhelper::CatalogPathOf(command));
  if (row == nullptr) return false;
  using vrex::cmd::commands::Then;
  return row->then == Then::kRunEntry || row->then == Then::kRunConfig ||
         row->then == Then::kTestRun;
}

// Written beside its place and renamed over it, so a reader never sees half a page.
bool WritePage(const fs::path& dir, const std::string& name, const std::string& text) {
  fs::path target = dir / (name + ".1");
  fs::path temporary = dir / ("." + name + ".1.tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::cerr << "vrex-manpages: cannot write " << temporary.string() << "\n";
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) {
    std::cerr << "vrex-manpages: cannot rename to " << target.string() << ": " << error.message()
              << "\n";
    return false;
  }
  return true;
}

constexpr std::string_view kLevelsBegin = "<!-- user levels: written by";
constexpr std::string_view kLevelsEnd = "<!-- end of user levels -->";

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The command lines of the guide's sh blocks, filed under the command each one runs (found by
// walking the tree as the parser does; variable assignments before "vrex" are kept).
std::map<const Command*, std::vector<std::string>> GuideExamples(Command& root,
                                                                 const std::string& readme) {
  std::map<const Command*, std::vector<std::string>> examples;
  size_t guide = readme.find("\n## Guide");
  if (guide == std::string::npos) return examples;
  std::istringstream lines(readme.substr(guide));
  bool in_sh = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("```")) {
      in_sh = !in_sh && line == "```sh";
      continue;
    }
    if (!in_sh) continue;
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    size_t i = 0;
    while (i < words.size() && words[i].find('=') != std::string::npos) ++i;
    if (i >= words.size() || words[i] != "vrex") continue;
    Command* command = &root;
    for (++i; i < words.size();) {
      if (words[i].starts_with("-")) {
        i += command->Options().WordsSpanned(words, i);
        continue;
      }
      Command* child = command->FindChild(words[i]);
      if (child == nullptr) break;
      command = child;
      ++i;
    }
    examples[command].push_back(line);
  }
  return examples;
}

struct Sources {
  std::string version;
  vrex::manpages::LevelTable levels;
  std::map<const Command*, std::vector<std::string>> examples;
};

bool WritePages(const Command& command, const fs::path& dir, const Sources& sources) {
  const std::string path = vrex::cmdhelper::CatalogPathOf(command);
  vrex::manpages::PageFacts facts{.version = sources.version, .uses_source = UsesSource(command)};
  facts.summary = vrex::manpages::Summary(path);
  facts.description = vrex::manpages::Description(path);
  vrex::manpages::CommandLevels levels = sources.levels.ForCommand(path);
  // A command that is offered to the users of another ("testrun") has that one's levels.
  if (const std::string_view of = vrex::cmd::commands::LevelsPath(path); of != path) {
    levels.command = sources.levels.ForCommand(std::string(of)).command;
  }
  facts.levels = levels.command;
  facts.option_levels = levels.options;
  if (command.Parent() == nullptr) facts.level_table = sources.levels.Roff();
  if (auto found = sources.examples.find(&command); found != sources.examples.end()) {
    facts.examples = found->second;
  }
  if (!WritePage(dir, vrex::manpages::PageName(command), vrex::manpages::Page(command, facts))) {
    return false;
  }
  for (const Command* child : command.AvailableChildrenSorted()) {
    if (!WritePages(*child, dir, sources)) return false;
  }
  return true;
}

// The README with its user-level section written anew; the file is replaced only when it
// changes (written beside it and renamed over it).
int UpdateReadme(const fs::path& readme, bool check) {
  std::string text = ReadText(readme);
  size_t begin = text.find(kLevelsBegin);
  size_t end = text.find(kLevelsEnd);
  if (begin == std::string::npos || end == std::string::npos || end < begin) {
    std::cerr << "vrex-manpages: " << readme.string() << " has no user-level markers\n";
    return 1;
  }
  begin = text.find('\n', begin) + 1;
  std::string section = vrex::manpages::LevelTable(vrex::protocol::AvailableCommands()).Markdown();
  if (text.compare(begin, end - begin, section) == 0) return 0;
  if (check) {
    std::cerr << "vrex-manpages: the user levels in " << readme.string()
              << " differ from the catalog's; run: vrex-manpages --readme " << readme.string()
              << "\nThe catalog's:\n"
              << section;
    return 1;
  }
  text.replace(begin, end - begin, section);
  fs::path temporary = readme;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::cerr << "vrex-manpages: cannot write " << temporary.string() << "\n";
      return 1;
    }
  }
  std::error_code error;
  fs::rename(temporary, readme, error);
  if (error) {
    std::cerr << "vrex-manpages: cannot rename to " << readme.string() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "--readme" && (args.size() == 2 || args.size() == 3)) {
    if (args.size() == 3 && args[2] != "--check") return 2;
    return UpdateReadme(args[1], args.size() == 3);
  }
  if (args.size() != 2 && args.size() != 3) {
    std::cerr << "usage: vrex-manpages OUTDIR VERSION [README]\n"
                 "       vrex-manpages --readme README [--check]\n";
    return 2;
  }
  // The tree exactly as the client builds it at start-up.
  vrex::cmd::InitLogger();
  // The pages describe the commands; no runner runs, so the service is never called.
  vrex::rpc::FrontService service;
  const vrex::cmdhelper::Login login = vrex::cmdhelper::Login::Load();
  const vrex::cmdhelper::Invocation invocation{
      .service = service, .login = login, .command_line = args, .out = std::cout, .err = std::cerr};
  vrex::cmd::GlobalOptions globals;
  vrex::Result<std::unique_ptr<Command>> tree =
      vrex::cmd::BuildCommandTree(globals, invocation, nullptr);
  if (!tree) {
    std::cerr << tree.error().message() << "\n";
    return 2;
  }
  Command* root = tree->get();
  vrex::cli::FinishTree(*root);
  if (root->FindChild("run") == nullptr) {
    std::cerr << "vrex-manpages: no \"run\" command: VREX_AUTH_DIR must hold a level-0 login\n";
    return 1;
  }
  fs::path dir = argv[1];
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) {
    std::cerr << "vrex-manpages: cannot make " << dir.string() << ": " << error.message() << "\n";
    return 1;
  }
  Sources sources{args[1], vrex::manpages::LevelTable(vrex::protocol::AvailableCommands()), {}};
  if (args.size() == 3) {
    if (!fs::is_regular_file(args[2])) {
      std::cerr << "vrex-manpages: no README at " << args[2] << "\n";
      return 1;
    }
    sources.examples = GuideExamples(*root, ReadText(args[2]));
  }
  return WritePages(*root, dir, sources) ? 0 : 1;
}
