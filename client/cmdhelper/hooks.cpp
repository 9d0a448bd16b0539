/*
 * Runs an optional hook file that sits beside a given file and prints its output. The hook is
 * opened, then its type is checked, and only then is it run; a missing hook ends the call with
 * success.
 */
#include "client/cmdhelper/hooks.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "client/platform/child_process.h"
#include "client/util/home.h"

namespace vrex::cmdhelper {
namespace {
namespace fs = std::filesystem;

}  // namespace

Status executeHookfile(std::string_view filePath, std::string_view hookName) {
  const std::string fileName = std::string(hookName) + std::string(platform::kHookFileSuffix);
  fs::path directory = util::PathFromUtf8(filePath).parent_path();
  // A bare name such as "main.py" has no parent part, so its hook is sought in the current
  // directory.
  if (directory.empty()) directory = ".";
  const fs::path hookPath = directory / util::PathFromUtf8(fileName);
  const std::string hookText = util::PathToUtf8(hookPath);

  // The hook is held open while it runs: what is checked is what runs.
  std::ifstream hook;
  // Cleared so that an older error can't pass for the reason of this open; if it stays 0, EIO is
  // reported.
  errno = 0;
  hook.open(hookPath, std::ios::binary);
  if (!hook.is_open()) {
    if (errno == ENOENT) return Ok();
    return Fail("open " + hookText + ": " + std::generic_category().message(errno ? errno : EIO));
  }
  std::error_code ec;
  fs::file_status status = fs::status(hookPath, ec);
  if (ec) return Fail(hookText + ": no such a file");
  if (status.type() != fs::file_type::regular) return Fail(hookText + ": not a regular file");

  Result<std::string> output = platform::RunHookFile(directory, fileName);
  if (!output) return output.error();
  std::string text = *output + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // Flushed so the hook's text comes out before anything written later.
  std::fflush(stdout);
  return Ok();
}

}  // namespace vrex::cmdhelper
