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

// An open directory. Moves, closes itself.
class DirectoryHandle {
 public:
  DirectoryHandle();
  ~DirectoryHandle();
  DirectoryHandle(DirectoryHandle&&) noexcept;
  DirectoryHandle& operator=(DirectoryHandle&&) noexcept;

  struct Impl;
  explicit DirectoryHandle(std::unique_ptr<Impl> impl);
  const Impl* impl() const { return impl_.get(); }
  bool valid() const { return impl_ != nullptr; }

 private:
  std::unique_ptr<Impl> impl_;
};

// Opens the directory `path`, which the user named (links in it are followed like any path the
// user types). Errors read "open <path>: <reason>".
Result<DirectoryHandle> OpenDirectory(const std::filesystem::path& path);

// Opens the directory reached from `root` through `components` (plain names: no separators, no
// "." or ".."), making the missing ones (permission 0755 where the system has permissions). A
// component that is a symbolic link, or anything but a directory, fails. `shown` is the path used
// in error texts ("mkdir <shown>: <reason>").
Result<DirectoryHandle> MakeDirectoriesBelow(const DirectoryHandle& root,
                                             std::span<const std::string> components,
                                             const std::filesystem::path& shown);

// A file open for writing. Closes itself (unchecked) when not closed before.
class OutputFile {
 public:
  OutputFile();
  ~OutputFile();
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) noexcept;

  // Writes all of `bytes`. Errors read "write <shown>: <reason>".
  Status Write(std::string_view bytes);
  // Closes the file; a failure may report a lost write ("close <shown>: <reason>").
  Status Close();
  bool is_open() const;

  struct Impl;
  explicit OutputFile(std::unique_ptr<Impl> impl);

 private:
  std::unique_ptr<Impl> impl_;
};

// Creates the file `name` (a plain name) in `dir` for writing, permission 0644 where the system
// has permissions. `truncate`: an existing file is emptied and written over; otherwise an
// existing name fails ("file exists"). A symbolic link at `name` is never followed. Errors read
// "open <shown>: <reason>". `expectedSize`, the size the file will have, lets the system choose
// how to write it (a large file may bypass the cache where the file system allows it).
Result<OutputFile> CreateFileIn(const DirectoryHandle& dir, const std::string& name, bool truncate,
                                const std::filesystem::path& shown, uint64_t expectedSize = 0);

}  // namespace vrex::platform
