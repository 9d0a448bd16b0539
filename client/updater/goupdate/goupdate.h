#pragma once
// Replacing an executable (also the running one) with new content: the new file is written
// beside the target under a name of its own and tried, then takes the target's name. Where one
// rename can replace a running file it does, so the name is never missing; on Windows the target
// is moved aside first, the new file moved into its place (rolled back on failure), and the old
// file removed (or, where a running file can't be removed, hidden).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/base/result.h"
#include "client/platform/files.h"
#include "client/platform/replace_files.h"

namespace vrex::updater::goupdate {

// Where the new content comes from.
class Reader {
 public:
  virtual ~Reader() = default;
  // Fills the front of `buffer`: the number of bytes given, 0 at the end, or the reader's error.
  virtual Result<size_t> Read(std::span<char> buffer) = 0;
};

// Content already in memory.
class BytesReader : public Reader {
 public:
  explicit BytesReader(std::string_view bytes) : rest_(bytes) {}
  Result<size_t> Read(std::span<char> buffer) override;

 private:
  std::string_view rest_;
};

// The hash functions a checksum can be made with.
enum class HashFunction : int {
  kUnset = 0,  // SHA-256
  kSHA256 = 1,
  kSHA384 = 2,
  kSHA512 = 3,
};

struct Options {
  // The file to replace; empty: the running executable.
  std::filesystem::path TargetPath = {};
  // Mode of the new file; none (0): 0755.
  std::filesystem::perms TargetMode = std::filesystem::perms::none;
  // Expected digest of the new content; empty: not checked.
  std::string Checksum = {};
  // What Checksum was made with.
  HashFunction Hash = HashFunction::kUnset;
  // Where the replaced file is kept; empty: ".<name>.old" beside the target, removed (or hidden)
  // once the new file is in place.
  std::filesystem::path OldSavePath = {};
  // Looks at the new content once it is in the new file (mapped, so only what it looks at is read
  // in), before the file is tried; its error ends Apply as it comes, the new file removed.
  std::function<Status(std::string_view content)> Verify = {};
  // Runs the new file, written beside the target (".<name>.new-<random>"), before it takes the
  // target's place; its error ends Apply as it comes, with the target untouched and the new file
  // removed.
  std::function<Status(const std::filesystem::path& new_file)> TryRun = {};
};

// An error of Apply. When both the final rename and its rollback failed it is a rollbackErr:
// its message is the rename's, and it carries the rollback's error too.
class ApplyError {
 public:
  ApplyError(Error error) : error_(std::move(error)) {}  // NOLINT: implicit, like a Status
  const Error& error() const { return error_; }
  const std::string& message() const { return error_.message(); }

 private:
  friend ApplyError rollbackErr(Error error, Error rollback_error);
  friend std::optional<Error> RollbackError(const ApplyError& error);
  Error error_;
  std::optional<Error> rollback_error_;
};

// The error of a final rename whose rollback failed too.
ApplyError rollbackErr(Error error, Error rollback_error);

// The rollback's error when `error` is a rollbackErr; nothing otherwise.
std::optional<Error> RollbackError(const ApplyError& error);

// The operations Apply moves, links and removes files with; the system's unless the caller (a
// test making a chosen one fail) gives its own.
struct FileOperations {
  using Move =
      std::function<Status(const std::filesystem::path& from, const std::filesystem::path& to)>;
  using Touch = std::function<Status(const std::filesystem::path& path)>;
  // Gives `from` the name `to`, replacing a file there.
  Move Rename = platform::RenameFile;
  // Gives the file `from` the second name `to`.
  Move Link = platform::LinkFile;
  // Deletes the file.
  Touch Remove = platform::RemoveFile;
  // Hides a file that can't be deleted.
  Touch Hide = platform::SetHidden;
};

// Writes the new content from `update` to the new file as it is read (never whole in memory) and
// puts that file in the place of the target. Nothing on success. A failure before the final rename
// leaves the target as it was; a failing final rename leaves it too (on Windows it is rolled back:
// the target holds the old content again) and its error is given.
// The files are moved with `files`.
[[nodiscard]] std::optional<ApplyError> Apply(Reader& update, Options options,
                                              const FileOperations& files = {});

// What the name of the new file beside `target` starts with (".<name>.new-"; random letters
// follow, so that updaters writing at the same time never share a file), and the default place
// of the old one (".<name>.old").
std::filesystem::path NewPathPrefix(const std::filesystem::path& target);
std::filesystem::path DefaultOldPath(const std::filesystem::path& target);

}  // namespace vrex::updater::goupdate
