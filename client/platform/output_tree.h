#pragma once
// Writing files below a directory chosen by the user with names chosen by someone else (the
// service): every directory and file is opened one name at a time relative to its parent, and a
// symbolic link (or junction) met on the way is never followed, so nothing can be written outside
// the chosen directory however the names or the tree below it were arranged.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform {

// An open directory. Moves, closes itself once neither it nor a file started in it needs it.
class DirectoryHandle {
 public:
  DirectoryHandle();
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle&&) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&&) noexcept;

  struct Impl;
  explicit DirectoryHandle(std::unique_ptr<Impl> impl);
  const Impl* impl() const { return impl_.get(); }
  // For a file started in the directory: keeps it open as long as the file needs it.
  std::shared_ptr<const Impl> shared() const { return impl_; }
  bool valid() const { return impl_ != nullptr; }

 private:
  std::shared_ptr<Impl> impl_;
};

// Opens the directory `path`, which the user named (links in it are followed like any path the
// user types). Errors read "open <path>: <reason>".
Result<DirectoryHandle> OpenDirectory(const std::filesystem::path& path);

// Opens the directory reached from `root` through `components`, making the missing ones
// (permission 0755 where the system has permissions). A component that is a symbolic link, or
// anything but a directory, fails. So does one that is not a plain name (empty, ".", "..", or
// holding a separator), whatever the caller checked before. `shown` is the path used in error
// texts ("mkdir <shown>: <reason>").
Result<DirectoryHandle> MakeDirectoriesBelow(const DirectoryHandle& root,
                                             std::span<const std::string> components,
                                             const std::filesystem::path& shown);

// A new file being written under a temporary name beside its final one; Commit gives it the
// final name once it is whole. Until then the final name keeps what it had, whatever ends the
// writing: a file dropped without Commit takes its temporary name with it, and so does a process
// ended through ExitNow (process.h), from any thread, or by a stop or a closed terminal (the
// temporary name is kept by a RemovedAtExit, exit_cleanup.h).
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;

  // Writes all of `bytes`. Errors read "write <shown>: <reason>".
  Status Write(std::string_view bytes);
  // Closes the file (after syncing it where it was written past the cache) and moves it to its
  // final name: over the file there when it was made to replace one, otherwise only while the
  // name is free ("rename <shown>: file exists" when something took it meanwhile). Errors read
  // "<op> <shown>: <reason>"; after one the temporary file is still removed as above.
  Status Commit();
  bool is_open() const;

  struct Impl;
  explicit OutputFile(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// The files one download has written, so that a name under which the file system finds one of
// them (a folder that ignores case finds "Model.bin" under "model.bin") is refused rather than
// replaced. Shared by the threads that write the download's files: it also keeps two of them
// from replacing a file at one name at the same time.
class WrittenFiles {
 public:
  WrittenFiles();
  ~WrittenFiles();
  WrittenFiles(const WrittenFiles&) = delete;
  WrittenFiles& operator=(const WrittenFiles&) = delete;

  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Starts the file `name` (a plain name, checked as in MakeDirectoriesBelow) in `dir`, permission
// 0644 where the system has permissions. Until Commit the file has no name where the file system
// allows it (Linux O_TMPFILE), otherwise a temporary name in `dir` that is made new (never
// opened through a link or taken from another file): ".<name>.vrex-partial-" and random
// characters. `replace`: a file already at `name` is replaced by Commit (the name is given to
// the new file; the old file's other names, if it has hard links, keep their content);
// otherwise an existing name fails now ("file exists"). Either way a symbolic link or anything
// else but a regular file at `name` fails now. The file replaced lends the new one what guards
// it: its permissions, its owner and group where the process may give them, and its extended
// attributes (an access control list among them) where the file system has them (Windows: its
// security descriptor and attributes). A file the process could not write is not replaced
// ("permission denied" now, as opening it for writing would give). Errors read "open <shown>:
// <reason>", `shown` being the file's path as the user sees it (UTF-8; a text, so that starting a
// file costs no parsing of a path). `expectedSize`, the size the file will have, lets the system
// choose how to write it (a large file may bypass the cache where the file system allows it).
// `written`, with `replace`: the files written so far, which the new file joins; Commit refuses
// to replace one of them (an error with ErrorReason::kNameOfAWrittenFile, its message
// "rename <shown>: ..." for the caller to replace with its own). It must outlive the file.
Result<OutputFile> CreateFileIn(const DirectoryHandle& dir, const std::string& name, bool replace,
                                std::string_view shown, uint64_t expectedSize = 0,
                                WrittenFiles* written = nullptr);

// What two names of one directory tree (relative, "/" between components) have in common when
// the file system takes them for the same file: the name itself where case matters, its upper
// case on Windows.
std::string SameFileKey(std::string name);

}  // namespace vrex::platform
