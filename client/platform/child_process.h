#pragma once
// Running a hook file of the user's, or a program to see that it starts, as a child process.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/base/result.h"

namespace vrex::platform {

// The ending of the hook files on this system: ".sh" (run by /bin/sh), ".bat" on Windows (run by
// the command interpreter).
#ifdef _WIN32
inline constexpr std::string_view kHookFileSuffix = ".bat";
#else
inline constexpr std::string_view kHookFileSuffix = ".sh";
#endif

// A hook file of the user's, opened once: what was looked at is what runs, whatever takes its
// name meanwhile (Windows: nothing can, the file and its directory are held without write or
// delete sharing until the hook has ended). Closed on destruction; moves.
class HookFile {
 public:
  // The hook `file_name` in `directory`, links followed, opened for reading without waiting for
  // a FIFO; `path` names it in messages. Nothing when there is no such file. Error: "open
  // <path>: <reason>".
  static Result<std::optional<HookFile>> Open(const std::filesystem::path& directory,
                                              std::string_view file_name, const std::string& path);
  HookFile(HookFile&& other) noexcept
      : directory_(std::exchange(other.directory_, -1)),
        file_(std::exchange(other.file_, -1)),
        directory_path_(std::move(other.directory_path_)),
        file_name_(std::move(other.file_name_)) {}
  HookFile& operator=(HookFile&&) = delete;
  ~HookFile();

  // Whether what was opened is a regular file. Error: it can't be examined.
  Result<bool> IsRegularFile() const;

  // Runs what was opened (by /bin/sh, or the command interpreter on Windows), with its directory
  // as the child's working directory (this process's own stays as it is), no arguments and no
  // input, and waits for it. Gives its standard output and standard error together, in the order
  // written. Errors: the child could not be started (the system's text), or it ended with a
  // non-zero status ("exit status N") or by a signal ("signal: N").
  Result<std::string> Run() const;

 private:
  HookFile(intptr_t directory, intptr_t file, std::filesystem::path directory_path,
           std::string file_name)
      : directory_(directory),
        file_(file),
        directory_path_(std::move(directory_path)),
        file_name_(std::move(file_name)) {}
  // The open directory and file: descriptors, or HANDLEs on Windows; -1 when none.
  intptr_t directory_ = -1;
  intptr_t file_ = -1;
  std::filesystem::path directory_path_;
  std::string file_name_;
};

// Runs `program` (a path, not looked up) with `arguments` (on Windows: words without blanks or
// quotes, passed as they stand), no input and its output thrown away, and waits at most `bound` for
// it to end. Errors: it could not be started ("fork/exec <program>: " and the system's text;
// Windows: "exec <program>: "), it ended with a non-zero status ("exit status N") or by a signal
// ("signal: N"), or it was still running when `bound` passed ("still running after N s"; it is
// killed then).
Status RunQuietly(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  std::chrono::seconds bound);

}  // namespace vrex::platform
