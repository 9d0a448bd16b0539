#include "client/cmdhelper/hooks.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "client/platform/child_process.h"
#include "client/util/home.h"

namespace vrex::cmdhelper {

Status executeHookfile(std::string_view filePath, std::string_view hookName) {
  const std::string fileName = std::string(hookName) + std::string(platform::kHookFileSuffix);
  std::filesystem::path directory = util::PathFromUtf8(filePath).parent_path();
  if (directory.empty()) directory = ".";
  const std::string hookText = util::PathToUtf8(directory / util::PathFromUtf8(fileName));

  // Opened once and run as opened: what is checked is what runs.
  Result<std::optional<platform::HookFile>> hook =
      platform::HookFile::Open(directory, fileName, hookText);
  if (!hook) return hook.error();
  if (!*hook) return Ok();
  Result<bool> regular = (*hook)->IsRegularFile();
  if (!regular) return Fail(hookText + ": no such a file");
  if (!*regular) return Fail(hookText + ": not a regular file");

  Result<std::string> output = (*hook)->Run();
  if (!output) return output.error();
  std::string text = *output + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return Ok();
}

}  // namespace vrex::cmdhelper
