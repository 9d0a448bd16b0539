#pragma once
// Reading a tree of the user's files for an upload. Directories are held open and what they hold
// is listed and opened relative to them, never following a symbolic link (a reparse point on
// Windows), and an entry is read only while it is still the file its listing saw: a tree that
// changes meanwhile can make an upload fail, never send what lies outside it. One system call per
// entry to list it, and few per small file (open, fstat, read, fstat, close), as many trees hold
// a great many files.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/base/result.h"

namespace vrex::platform {

enum class EntryType { kRegular, kDirectory, kOther };  // kOther: links, devices, pipes, ...

// Which file an entry is: device and inode (volume serial number and file id on Windows).
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

struct EntryInfo {
  EntryType type = EntryType::kOther;
  uint64_t size = 0;  // bytes, for a regular file
  FileId id;          // for a regular file or a directory
};

struct DirectoryEntry {
  std::string name;  // UTF-8
  EntryInfo info;
};

// An open file or directory of the tree: a file descriptor, or a HANDLE on Windows (-1 when
// none). Closed on destruction; moves.
class SourceHandle {
 public:
  SourceHandle() = default;
  explicit SourceHandle(intptr_t value) : value_(value) {}
  SourceHandle(SourceHandle&& other) noexcept : value_(std::exchange(other.value_, -1)) {}
  SourceHandle& operator=(SourceHandle&& other) noexcept {
    if (this != &other) {
      Close();
      value_ = std::exchange(other.value_, -1);
    }
    return *this;
  }
  ~SourceHandle() { Close(); }
  intptr_t get() const { return value_; }

 private:
  void Close();  // the system's half
  intptr_t value_ = -1;
};

// A file open for reading from its start; closed on destruction. It remembers its size and times
// as they were when it was opened.
class InputFile {
 public:
  // The regular file at `path` (UTF-8), not following a link at its end. Errors: "open <path>:
  // <reason>", "<path>: changed while it was being sent: not a regular file".
  static Result<InputFile> Open(const std::string& path);
  InputFile(InputFile&&) noexcept = default;
  InputFile& operator=(InputFile&&) noexcept = default;

  // Up to `size` bytes into `data`; 0 at the end of the file. Error: "read <path>: <reason>".
  Result<size_t> Read(char* data, size_t size);

  // After the last read: the file still has `size` bytes and its size, modification and change
  // times are those it had when opened. Error: "<path>: file changed as it was read".
  Status CheckUnchanged(uint64_t size) const;

  // The size and times of an open file (times in the system's units).
  struct State {
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t modified_ns = 0;
    int64_t changed = 0;
    int64_t changed_ns = 0;
    bool operator==(const State&) const = default;
  };

 private:
  friend class SourceDirectory;
  // The file opened as `handle` when it is a regular file (and the listed one, when `listed` is
  // given); closed otherwise.
  static Result<InputFile> Checked(SourceHandle handle, const std::string& path,
                                   const EntryInfo* listed);
  InputFile(SourceHandle handle, std::string path, State opened)
      : handle_(std::move(handle)), path_(std::move(path)), opened_(opened) {}
  SourceHandle handle_;
  std::string path_;
  State opened_;
};

// What SourceDirectory::OpenNamed found: what was opened, and the open file when it is a regular
// one.
struct NamedFile {
  EntryInfo info;
  std::optional<InputFile> file;
};

// A directory of the tree, held open; closed on destruction. `path` (UTF-8) names it in
// messages; its entries are reached through the open directory, not through the path.
class SourceDirectory {
 public:
  // The directory `path` names (a link to it followed: the user chose it). Error: "open <path>:
  // <reason>".
  static Result<SourceDirectory> Open(const std::string& path);
  SourceDirectory(SourceDirectory&&) noexcept = default;
  SourceDirectory& operator=(SourceDirectory&&) noexcept = default;

  const std::string& path() const { return path_; }

  // What `name` in this directory is, not following a link; `path` names it in the error:
  // "lstat <path>: <reason>".
  Result<EntryInfo> Stat(const std::string& name, const std::string& path) const;

  // The entries, without "." and "..", in no particular order. Errors: "readdirent <path>:
  // <reason>", "lstat <path>/<name>: <reason>".
  Result<std::vector<DirectoryEntry>> List() const;

  // The entries that are directories, as List gives them, for a walk that needs no other: the
  // rest are not looked at. Errors as List's.
  Result<std::vector<DirectoryEntry>> ListDirectories() const;

  // The entry `name` that was listed as `listed`, opened only when it still is that directory or
  // regular file; `path` names it in messages. Errors: the system's ("open <path>: <reason>"),
  // or "<path>: changed while it was being sent: " and "not a directory", "not a regular file"
  // or "replaced by another file"; for a file, "<path>: removed before it was sent".
  Result<SourceDirectory> OpenDirectory(const std::string& name, const EntryInfo& listed,
                                        const std::string& path) const;
  Result<InputFile> OpenFile(const std::string& name, const EntryInfo& listed,
                             const std::string& path) const;

  // The file the user keeps under the fixed name `name` in this directory (an ignore file): a
  // link at its end followed, a FIFO not waited for, and what was opened looked at, not what the
  // name named before; `path` names it in messages. Nothing when there is no such file (or the
  // link leads nowhere). Error: "open <path>: <reason>".
  Result<std::optional<NamedFile>> OpenNamed(const std::string& name,
                                             const std::string& path) const;

 private:
  // What OpenNamed opened as `handle`: its type and identity, and the file itself when regular.
  static Result<std::optional<NamedFile>> Named(SourceHandle handle, const std::string& path);
  SourceDirectory(SourceHandle handle, std::string path, FileId id)
      : handle_(std::move(handle)), path_(std::move(path)), id_(id) {}
  SourceHandle handle_;
  std::string path_;
  FileId id_;  // its own, for the device of what it lists
};

// What became of the regular file at `relPath` (system separators) below the directory `root`
// that an earlier listing saw and a later one did not: "<path>: changed while it was being sent:
// not a regular file" when something else has its name now, else "<path>: removed before it was
// sent". `path` names it in the message.
Error NoLongerListed(const std::string& root, const std::string& relPath, const std::string& path);

// How many more files and directories this process may open now: its limit of open files less
// those open; none when the system sets no such limit (Windows, or an unlimited one).
std::optional<uint64_t> OpenFilesLeft();

}  // namespace vrex::platform
