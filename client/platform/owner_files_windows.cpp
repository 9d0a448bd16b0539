// Windows side of the owner-only files; built only on Windows. New files get the default
// security of the directory they are made in (the user's profile or temporary directory).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include "client/platform/owner_files.h"
#include "client/platform/windows_handle.h"
#include "client/platform/windows_time.h"

namespace vrex::platform {
namespace {

// Tries this many names before a temporary file is given up.
constexpr int kTempNameTries = 100;
// How often, and how far apart, a refused move over the old file is tried.
constexpr int kMoveTries = 10;
constexpr DWORD kMoveRetryMs = 50;

Error LastError(const std::string& op, const std::filesystem::path& path) {
  DWORD err = ::GetLastError();
  return SystemFail(op + " " + path.string() + ": error " + std::to_string(err),
                    static_cast<int>(err));
}

Error NotRegular(const std::filesystem::path& path) {
  return Fail(path.string() + ": not a regular file").set_reason(ErrorReason::kNotRegularFile);
}

Status WriteAll(HANDLE h, const std::filesystem::path& path, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    DWORD chunk = static_cast<DWORD>((std::min<size_t>)(content.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, content.data() + done, chunk, &n, nullptr)) return LastError("write", path);
    done += n;
  }
  return Ok();
}

// Moves `temp` over `path`. Windows refuses to replace a file that some process has open (a
// virus scanner or an indexer looking at the new record, for a moment): tried a few times.
Status MoveOver(const std::filesystem::path& temp, const std::filesystem::path& path) {
  for (int i = 1;; ++i) {
    if (::MoveFileExW(temp.c_str(), path.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return Ok();
    }
    const DWORD err = ::GetLastError();
    if (i == kMoveTries || (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION)) {
      ::SetLastError(err);
      return LastError("rename", path);
    }
    ::Sleep(kMoveRetryMs);
  }
}

}  // namespace

Result<bool> CreateOwnerFileExclusive(const std::filesystem::path& path, std::string_view content) {
  WindowsHandle h(::CreateFileW(path.c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return false;
    ::SetLastError(err);
    return LastError("open", path);
  }
  Status written = WriteAll(h.get(), path, content);
  if (!h.Close() && written) written = LastError("close", path);
  if (!written) {
    ::DeleteFileW(path.c_str());
    return written.error();
  }
  return true;
}

Status WriteOwnerFile(const std::filesystem::path& path, std::string_view content) {
  // The new record keeps the one mark a user may have set on the old one (hidden); anything
  // else about the old name is left to the move, which replaces the name and never writes
  // through it.
  const DWORD old_attributes = ::GetFileAttributesW(path.c_str());
  const bool keep_hidden =
      old_attributes != INVALID_FILE_ATTRIBUTES && (old_attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  static std::atomic<unsigned> counter{0};
  for (int i = 0; i < kTempNameTries; ++i) {
    std::filesystem::path temp = path;
    temp += L".new-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
            std::to_wstring(::GetTickCount64()) + L"-" + std::to_wstring(++counter);
    WindowsHandle h(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) {
      DWORD err = ::GetLastError();
      if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
      ::SetLastError(err);
      return LastError("open", temp);
    }
    Status written = WriteAll(h.get(), temp, content);
    if (written && !::FlushFileBuffers(h.get())) written = LastError("sync", temp);
    if (!h.Close() && written) written = LastError("close", temp);
    if (written && !keep_hidden && !::SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL)) {
      written = LastError("set attributes of", temp);
    }
    if (written) written = MoveOver(temp, path);
    if (!written) ::DeleteFileW(temp.c_str());
    return written;
  }
  return Error("no free temporary file name beside " + path.string());
}

Result<std::optional<SharedFile>> ReadSharedFile(const std::filesystem::path& path) {
  // A link or junction is opened itself, not followed, and then refused.
  WindowsHandle h(::CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      return std::optional<SharedFile>();
    }
    // A folder can't be opened as a file at all.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (err == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return NotRegular(path);
    }
    ::SetLastError(err);
    return LastError("open", path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return LastError("stat", path);
  if (::GetFileType(h.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return NotRegular(path);
  }
  SharedFile file;
  file.modified = SystemTime(info.ftLastWriteTime);
  char buffer[4096];
  DWORD n = 0;
  for (;;) {
    if (!::ReadFile(h.get(), buffer, sizeof buffer, &n, nullptr)) return LastError("read", path);
    if (n == 0) break;
    file.content.append(buffer, n);
  }
  return std::optional<SharedFile>(std::move(file));
}

Result<std::optional<FileIdentity>> LinkIdentity(const std::filesystem::path& path) {
  // Asks for attributes only, not the content. Backup semantics let a directory be opened as well,
  // and the reparse point flag opens a symbolic link itself rather than its target.
  HANDLE h = ::CreateFileW(
      path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND)
      return std::optional<FileIdentity>();
    ::SetLastError(err);
    return LastError("open", path);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  BOOL ok = ::GetFileInformationByHandle(h, &info);
  Error e = ok ? Error() : LastError("stat", path);
  ::CloseHandle(h);
  if (!ok) return e;
  // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002. The high half is
  // widened first, as a 32-bit value can't be shifted by 32.
  return std::optional<FileIdentity>(
      FileIdentity{info.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow});
}

}  // namespace vrex::platform
