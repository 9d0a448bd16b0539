// vrex-manpages OUTDIR VERSION: writes the manual pages of the command tree a level-0 user has
// (the most privileged level offers every command) into OUTDIR: vrex.1 and one page per
// command. The login record that decides the level comes from VREX_AUTH_DIR, as for the client.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "client/cli/execute.h"
#include "client/cmd/commands/command_table.h"
#include "client/cmd/registry.h"
#include "client/cmd/root.h"
#include "client/rpc/service.h"
#include "tools/manpages/man_page.h"

namespace {

namespace fs = std::filesystem;
using vrex::cli::Command;

// Source-tree uploads: their pages describe the ignore and hook files.
// The root's page describes them too.
bool UsesSource(const Command& command) {
  if (command.Parent() == nullptr) return true;
  std::string path = command.CommandPath();
  path = path.substr(path.find(' ') == std::string::npos ? path.size() : path.find(' ') + 1);
  const vrex::cmd::commands::CommandRow* row = vrex::cmd::commands::FindCommandRow(path);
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

bool WritePages(const Command& command, const fs::path& dir, const std::string& version) {
  vrex::manpages::PageFacts facts{.version = version, .uses_source = UsesSource(command)};
  if (!WritePage(dir, vrex::manpages::PageName(command), vrex::manpages::Page(command, facts))) {
    return false;
  }
  for (const Command* child : command.AvailableChildrenSorted()) {
    if (!WritePages(*child, dir, version)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vrex-manpages OUTDIR VERSION\n";
    return 2;
  }
  // The tree exactly as the client builds it at start-up.
  vrex::cmd::GlobalOptions globals;
  std::unique_ptr<Command> root = vrex::cmd::InitRootCmd(globals);
  // The pages describe the commands; no runner runs, so the service is never called.
  vrex::rpc::FrontService service;
  vrex::Status registered = vrex::cmd::CommandRegistry().Run(*root, service, [&] {
    vrex::cmd::AddGlobalOptions(*root, globals);
    vrex::cmd::AdjustUsage(*root, nullptr);
  });
  if (!registered) {
    std::cerr << registered.error().message() << "\n";
    return 2;
  }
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
  return WritePages(*root, dir, argv[2]) ? 0 : 1;
}
