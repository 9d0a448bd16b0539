#pragma once
// Files that only their owner may read or write, and telling which file a name stands for. The
// lock files and the stored login record are built on these.
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform {

// Creates `path` only if no file of that name exists (owner read and write only), writes
// `content` and closes it. Gives false, touching nothing, when the name is already taken. When
// the write fails the new file is removed again before the error is given.
Result<bool> CreateOwnerFileExclusive(const std::filesystem::path& path, std::string_view content);

// Opens `path` for writing, creating it with owner read and write only when it is missing and
// emptying it when it exists, writes `content` and closes it.
Status WriteOwnerFile(const std::filesystem::path& path, std::string_view content);

// The whole content of `path`; nothing when no such file exists. Other processes may delete the
// file (or another of its names) while it is read: Windows refuses that to every process while a
// file is open unless the opener allows it.
Result<std::optional<std::string>> ReadSharedFile(const std::filesystem::path& path);

// Which file a name stands for, without following a final symbolic link.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file named `path`; nothing when no such name exists.
Result<std::optional<FileIdentity>> LinkIdentity(const std::filesystem::path& path);

}  // namespace vrex::platform
