#include "client/cmd/commands/testrun_runner.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include "client/cmdhelper/allowed_command.h"
#include "client/cmdhelper/run.h"
#include "client/logger/logger.h"
#include "client/platform/paths.h"
#include "client/util/home.h"
#include "protocol/catalog.h"

namespace vrex::cmd::commands {
namespace {
namespace fs = std::filesystem;

// The program prints its first argument, which SetTestRunOptions supplies through the "args"
// option. Without an argument, sys.argv[1] would raise an error.
constexpr std::string_view kTestProgram =
    "#!/usr/bin/env python\n"
    "\n"
    "import sys\n"
    "\n"
    "if __name__=='__main__':\n"
    "    print(sys.argv[1])\n";

// A new directory "vrextestrun<random>" in the temporary directory, only for this user.
Result<fs::path> MakeTestRunDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  std::error_code ec;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The remainder gives a number from 0 to 999999999, written without leading zeros.
    fs::path dir = platform::TempDir() / ("vrextestrun" + std::to_string(random() % 1000000000));
    // If a directory of that name exists already, create_directory returns false and leaves `ec`
    // clear, so the loop tries another number. A real error, such as a missing parent, sets `ec`
    // and ends the attempts at once.
    if (fs::create_directory(dir, ec)) {
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
      return dir;
    }
    if (ec) return Error(ec.message());
  }
  return Error("too many attempts");
}

// `Kind` can't be deduced and is named by the caller. `Value` is deduced, hence the explicit
// std::string and uint32_t{1} in the calls: a bare literal would arrive as a pointer or an int.
template <typename Kind, typename Value>
Status SetOption(protocol::ArgumentsAndFlags& run, std::string_view name, Value value) {
  auto* option = protocol::FindFlagAs<Kind>(run, name);
  if (option == nullptr) return InternalFail(logger::Sprint("no run option ", name));
  option->SetValue(std::move(value));
  return Ok();
}

// The run options of the test run.
Status SetTestRunOptions(protocol::ArgumentsAndFlags& run, const fs::path& program) {
  // The whole list is built before the loop looks at its first status. After a failure the later
  // options have therefore been set too, and the first error in list order is returned.
  for (Status set : {
           SetOption<protocol::FlagString>(run, "args", std::string("'hello VREX!'")),
           SetOption<protocol::FlagUint32Range>(run, "cpus", uint32_t{1}),
           SetOption<protocol::FlagString>(run, "entry", util::PathToUtf8(program)),
           SetOption<protocol::FlagUint32Range>(run, "gpus", uint32_t{1}),
           SetOption<protocol::FlagBool>(run, "interactive", true),
           SetOption<protocol::FlagString>(run, "memo", std::string("vrex cli testrun")),
           SetOption<protocol::FlagString>(run, "memory", std::string("512M")),
           SetOption<protocol::FlagString>(run, "shm-size", std::string("0M")),
       }) {
    if (!set) return set;
  }
  return Ok();
}

}  // namespace

Status RunTestRun(const cmdhelper::Invocation& invocation) {
  Result<cmdhelper::LoginState> required = invocation.login.Require();
  if (!required) return required.error();
  Result<protocol::ArgumentsAndFlags*> allowed = cmdhelper::AllowedCommand(
      "run", required->level, {.missing = Fail("invalid subcommand was called")});
  if (!allowed) return allowed.error();
  protocol::ArgumentsAndFlags* run = *allowed;

  Result<fs::path> dir = MakeTestRunDir();
  if (!dir) return Fail(logger::Sprint("could not create a temporary directory: ", dir.error()));
  const fs::path program = *dir / "testrun.py";
  {
    std::ofstream out(program, std::ios::binary);
    out << kTestProgram;
    out.close();
    std::error_code ec;
    if (out.fail()) return Fail("could not write " + util::PathToUtf8(program));
    fs::permissions(program, fs::perms::owner_read, fs::perm_options::replace, ec);
    if (ec) return Fail("could not write " + util::PathToUtf8(program) + ": " + ec.message());
  }

  if (Status set = SetTestRunOptions(*run, program); !set) return set;
  Status ran = cmdhelper::Run(
      invocation,
      {.path = "run", .arguments = {}, .switches = {}, .type = cmdhelper::RunType::kEntry});
  // A failed run leaves the directory behind.
  if (!ran) return ran;

  std::error_code ec;
  fs::permissions(program, fs::perms::owner_all, fs::perm_options::replace, ec);
  fs::remove_all(*dir, ec);
  return ran;
}

}  // namespace vrex::cmd::commands
