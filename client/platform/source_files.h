#pragma once
// Reading a tree of the user's files for an upload: directory listings that say what each entry
// is without following symbolic links, and plain sequential reading. One system call per entry
// and three per small file, as many trees hold a great many files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/base/result.h"

namespace vrex::platform {

enum class EntryType { kRegular, kDirectory, kOther };  // kOther: links, devices, pipes, ...

struct EntryInfo {
  EntryType type = EntryType::kOther;
  uint64_t size = 0;  // bytes, for a regular file
};

struct DirectoryEntry {
  std::string name;  // UTF-8
  EntryInfo info;
};

// What `path` (UTF-8) is, not following a symbolic link. Error: "lstat <path>: <reason>".
Result<EntryInfo> Lstat(const std::string& path);

// The entries of the directory `path`, without "." and "..", in no particular order. Errors:
// "open <path>: <reason>", "lstat <path>/<name>: <reason>".
Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path);

// A file open for reading from its start; closed on destruction.
class InputFile {
 public:
  // Error: "open <path>: <reason>".
  static Result<InputFile> Open(const std::string& path);
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // Up to `size` bytes into `data`; 0 at the end of the file. Error: "read <path>: <reason>".
  Result<size_t> Read(char* data, size_t size);

 private:
  InputFile(intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void Close();
  intptr_t handle_ = -1;  // file descriptor, or HANDLE on Windows
  std::string path_;
};

}  // namespace vrex::platform
