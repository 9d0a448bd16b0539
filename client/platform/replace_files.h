#pragma once
// Replacing a file that may be running: writing the new one durably under a name of its own,
// moving names, removing the old one. The self-update is built on these.
#include <filesystem>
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

// Creates `path` only when nothing of that name exists (a symbolic link is not followed), with
// exactly `mode` (not narrowed by the umask; Windows has no modes), writes `content`, flushes it
// to the disk and closes it. False, touching nothing, when the name is taken. On failure the
// half-written file is removed again.
Result<bool> CreateFileSynced(const std::filesystem::path& path, std::string_view content,
                              std::filesystem::perms mode);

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
