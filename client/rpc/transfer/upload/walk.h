#pragma once
// The directory walk of the uploads: every file below a root, in a fixed order, without following
// symbolic links. Every directory is opened relative to the one holding it, and a walked file is
// opened relative to its directory (OpenWalkedFile): what the walk gives and what is read is
// always what the listings saw, inside the tree.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "client/base/result.h"
#include "client/platform/source_files.h"
#include "client/platform/system.h"

namespace vrex::rpc::transfer {

// The separator of the relative paths the walk gives: the system's own.
inline constexpr char kPathSeparator = platform::kPathSeparator;

// What the walk tells about one entry; read without following a symbolic link.
struct FileInfo {
  std::string name;   // the last path element
  uint64_t size = 0;  // bytes; 0 for a directory
  std::filesystem::file_type type = std::filesystem::file_type::none;
  bool is_dir = false;
  // Where the walk found it: the directory holding it, open, and which file the listing saw.
  // Absent (null) in information made by hand: the file is then opened by its path.
  std::shared_ptr<const platform::SourceDirectory> dir = nullptr;
  platform::FileId id = {};
};

// What the callback answers for an entry: go on (an ok Status), end the walk with an error (a
// failed Status), skip the rest of a directory, or end the walk without an error.
class WalkStep {
 public:
  WalkStep(Status status) : status_(std::move(status)) {}  // NOLINT: implicit on purpose
  WalkStep(Error error) : status_(std::move(error)) {}     // NOLINT: implicit on purpose

  // Given for a directory, skips its contents; given for a file, the rest of the directory
  // holding it. The walk then goes on.
  static WalkStep SkipDir() { return WalkStep(Action::kSkipDir); }
  // Ends the walk here; the walk then gives Ok.
  static WalkStep Stop() { return WalkStep(Action::kStop); }

  bool skips_dir() const { return action_ == Action::kSkipDir; }
  bool stops() const { return action_ == Action::kStop; }
  // The callback's Status: ok for every answer but an error.
  const Status& status() const { return status_; }

 private:
  enum class Action { kGoOn, kSkipDir, kStop };
  explicit WalkStep(Action action) : action_(action) {}

  Action action_ = Action::kGoOn;
  Status status_;
};

// The callback: the entry's full path (the cleaned root joined with the relative path), its path
// relative to the root (system separators), and its information.
using walkFunc = std::function<WalkStep(const std::string& path, const std::string& relPath,
                                        const FileInfo& info)>;

// Whether an upload leaves a walked file out, by its path relative to the root (system
// separators); a null one leaves none out.
using skipFunc = std::function<bool(const std::string& relPath, const FileInfo& info)>;

// Visits the cleaned `root` and everything below it, depth first, each directory's entries in
// ascending byte order of their names. Regular files go to `fn`; directories other than the root
// too when `includeDirectory`; everything else (symbolic links, devices, pipes, sockets) is
// skipped silently. Returns the first error: an entry or directory that can't be read (the
// system's text, e.g. "open <dir>: permission denied") or the callback's; Ok when the callback
// answered Stop.
Status filepathWalk(const std::string& root, bool includeDirectory, const walkFunc& fn);

// Why the regular file at `relPath` that an earlier walk of `root` gave is not among the files of
// a later one: "<path>: removed before it was sent", or "<path>: changed while it was being sent:
// not a regular file" when something else has its name now; the path as the walk gives it.
Error NoLongerWalked(const std::string& root, const std::string& relPath);

// Opens the regular file `path` that the walk gave with `info`, only while it is still the file
// its listing saw; errors name `path` (see platform::SourceDirectory::OpenFile).
Result<platform::InputFile> OpenWalkedFile(const std::string& path, const FileInfo& info);

}  // namespace vrex::rpc::transfer
