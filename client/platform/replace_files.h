#pragma once
// Replacing a file that may be running: writing the new one durably under a name of its own,
// moving names, removing the old one. The self-update is built on these.
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform {

// Whether a rename over a running executable works, so that one rename replaces it and the name
// never goes missing. Windows refuses it: the running file has to be moved aside first.
#ifdef _WIN32
inline constexpr bool kRenameReplacesRunningFile = false;
#else
inline constexpr bool kRenameReplacesRunningFile = true;
#endif

// A file made new beside the one it is to replace, written in pieces. Until Keep it is removed
// when dropped, and by ExitNow or a signal that ends the process (process.h); on Windows, where a
// file that ran can't be deleted until its process is gone, the removal waits a little for that.
class NewFile {
 public:
  // Creates `path` only when nothing of that name exists (a symbolic link is not followed), with
  // exactly `mode` (not narrowed by the umask; Windows has no modes). Nothing, touching nothing,
  // when the name is taken.
  static Result<std::optional<NewFile>> Create(const std::filesystem::path& path,
                                               std::filesystem::perms mode);
  NewFile(NewFile&&) noexcept;
  NewFile& operator=(NewFile&&) noexcept;
  ~NewFile();

  const std::filesystem::path& path() const;
  // Appends `bytes`. Error text: "write <path>: <reason>".
  Status Write(std::string_view bytes);
  // Flushes the content to the disk and closes the file.
  Status Finish();
  // The file stays, whatever comes: it took another name, or is left for whoever repairs things.
  void Keep();

  struct Impl;

 private:
  explicit NewFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A whole file mapped read-only for a look at it: only the pages looked at are read in, whatever
// its size.
class MappedFile {
 public:
  static Result<MappedFile> Open(const std::filesystem::path& path);
  MappedFile(MappedFile&&) noexcept;
  MappedFile& operator=(MappedFile&&) noexcept;
  ~MappedFile();

  std::string_view bytes() const;

  struct Impl;

 private:
  explicit MappedFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Gives `from` the name `to`, replacing a file of that name. A running executable can be moved
// (on Windows it can't be replaced). Error text: "rename <from> <to>: <reason>".
Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the file `existing` the second name `link` (a hard link); fails when `link` exists.
Status LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link);

// Deletes the file `path`. Fails for a running executable on Windows.
Status RemoveFile(const std::filesystem::path& path);

// Flushes the directory `dir` itself, so that renames inside it survive a crash (Windows: the
// renames are written through already; nothing to do).
Status SyncDirectory(const std::filesystem::path& dir);

}  // namespace vrex::platform
