#pragma once
// Replacing a file that may be running: writing the new one durably, moving names, removing the
// old one. The self-update is built on these.
#include <filesystem>
#include <string_view>

#include "client/base/result.h"

namespace vrex::platform {

// Creates `path` (emptying it when it exists) with exactly `mode` (not narrowed by the umask;
// Windows has no modes), writes `content`, flushes it to the disk and closes it. On failure the
// half-written file is removed again.
Status WriteFileSynced(const std::filesystem::path& path, std::string_view content,
                       std::filesystem::perms mode);

// Gives `from` the name `to`, replacing a file of that name. Works on a running executable.
// Error text: "rename <from> <to>: <reason>".
Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes the file `path`. Fails for a running executable on Windows.
Status RemoveFile(const std::filesystem::path& path);

// Flushes the directory `dir` itself, so that renames inside it survive a crash (Windows: the
// renames are written through already; nothing to do).
Status SyncDirectory(const std::filesystem::path& dir);

}  // namespace vrex::platform
