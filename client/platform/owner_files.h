#pragma once
// Files that only their owner may read or write, and telling which file a name stands for. The
// lock files and the stored login record are built on these.
#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform {

// Creates `path` only if no file of that name exists (owner read and write only; a symbolic
// link of that name counts as taken), writes `content` and closes it. Gives false, touching
// nothing, when the name is already taken. When the write fails the new file is removed again
// before the error is given.
Result<bool> CreateOwnerFileExclusive(const std::filesystem::path& path, std::string_view content);

// Puts a new file holding `content` at `path`, owner read and write only: written and synced under
// a temporary name beside it (hidden on Windows), then renamed over `path`. What was there (a
// symbolic link, a pipe, another name of the old file, a reader's open handle) is never written
// through, and a failure leaves the old file as it was and no temporary file behind.
Status WriteOwnerFile(const std::filesystem::path& path, std::string_view content);

// A regular file as read by ReadSharedFile.
struct SharedFile {
  std::string content;
  std::chrono::system_clock::time_point modified;  // when it was last written
};

// The whole of the regular file `path`; nothing when no such file exists. Any other kind of file
// at that name (a symbolic link, a pipe, a device, a directory) is refused without waiting on it,
// with the error "<path>: not a regular file" (ErrorReason::kNotRegularFile). Other processes may
// delete the file (or another of its names) while it is read: Windows refuses that to every process
// while a file is open unless the opener allows it.
Result<std::optional<SharedFile>> ReadSharedFile(const std::filesystem::path& path);

// Which file a name stands for, without following a final symbolic link.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file named `path`; nothing when no such name exists.
Result<std::optional<FileIdentity>> LinkIdentity(const std::filesystem::path& path);

}  // namespace vrex::platform
