#include "client/cmd/completion_files.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "client/base/result.h"
#include "client/cli/completion.h"
#include "client/platform/system_error.h"

namespace vrex::cmd {
namespace {

Status WriteTextFile(const std::string& file_name, const std::string& text) {
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> file(std::fopen(file_name.c_str(), "wb"));
  if (!file) return platform::PathError("open", file_name, errno);
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() ||
      std::fflush(file.get()) != 0) {
    return platform::PathError("write", file_name, errno);
  }
  if (std::fclose(file.release()) != 0) return platform::PathError("close", file_name, errno);
  return Ok();
}

// On failure the fatal line "<writer>() error:<reason>".
Status WriteScript(const std::string& writer, const std::string& file_name,
                   const std::string& script) {
  Status s = WriteTextFile(file_name, script);
  if (!s.ok()) return Fail(writer + "() error:" + s.error().message());
  return Ok();
}

}  // namespace

Status GenerateAutoCompletionBash(cli::Command& root, const std::string& file_name) {
  return WriteScript("GenerateAutoCompletionBash", file_name, cli::BashCompletionScript(root));
}

Status GenerateAutoCompletionZsh(cli::Command& root, const std::string& file_name) {
  return WriteScript("GenerateAutoCompletionZsh", file_name, cli::ZshCompletionScript(root));
}

Status GenerateAutoCompletionFish(cli::Command& root, const std::string& file_name) {
  return WriteScript("GenerateAutoCompletionFish", file_name, cli::FishCompletionScript(root));
}

Status GenerateAutoCompletionPowerShell(cli::Command& root, const std::string& file_name) {
  return WriteScript("GenerateAutoCompletionPowerShell", file_name,
                     cli::PowerShellCompletionScript(root));
}

}  // namespace vrex::cmd
