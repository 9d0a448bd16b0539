// Windows side of the owner-only files; built only on Windows. New files get the default
// security of the directory they are made in (the user's profile or temporary directory).
#include <windows.h>

#include <algorithm>
#include <string>

#include "client/platform/owner_files.h"

namespace vrex::platform {
namespace {

// Reads the thread's last error before building any text. Callers must come here before another
// system call, CloseHandle included, can replace that value.
Error LastError(const std::string& op, const std::filesystem::path& path) {
  DWORD err = ::GetLastError();
  return Error(op + " " + path.string() + ": error " + std::to_string(err), static_cast<int>(err));
}

// Takes over the handle: it is closed on success and on failure alike, so callers must not close
// it again.
Status WriteAllAndClose(HANDLE h, const std::filesystem::path& path, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    // WriteFile takes a 32-bit length, so larger content goes out in pieces of at most 1 GiB.
    // Without the cap, exactly 4 GiB would be cast to 0 and the loop would never advance.
    DWORD chunk = static_cast<DWORD>((std::min<size_t>)(content.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h, content.data() + done, chunk, &n, nullptr)) {
      Error e = LastError("write", path);
      ::CloseHandle(h);
      return e;
    }
    done += n;
  }
  if (!::CloseHandle(h)) return LastError("close", path);
  return Ok();
}

}  // namespace

Result<bool> CreateOwnerFileExclusive(const std::filesystem::path& path, std::string_view content) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // Kept in a variable for the comparison, then put back because LastError asks the system
    // again.
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return false;
    ::SetLastError(err);
    return LastError("open", path);
  }
  // The handle is closed by now, and CREATE_NEW proved the file to be this call's own, so deleting
  // it can't remove someone else's.
  if (Status written = WriteAllAndClose(h, path, content); !written) {
    ::DeleteFileW(path.c_str());
    return written.error();
  }
  return true;
}

Status WriteOwnerFile(const std::filesystem::path& path, std::string_view content) {
  // Opened, then emptied: CREATE_ALWAYS refuses (access denied) to replace a file the user marked
  // hidden, unless given the very attributes it has.
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError("open", path);
  // Cuts the file at the current position, which is 0 right after opening. Skipping this would
  // leave the tail of a longer old file: 3 new bytes over 10 old ones would keep the last 7.
  if (!::SetEndOfFile(h)) {
    Error e = LastError("truncate", path);
    ::CloseHandle(h);
    return e;
  }
  return WriteAllAndClose(h, path, content);
}

Result<std::optional<std::string>> ReadSharedFile(const std::filesystem::path& path) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    // A missing directory on the way counts as a missing file too, as ENOENT does on Linux.
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
      return std::optional<std::string>();
    }
    ::SetLastError(err);
    return LastError("open", path);
  }
  std::string content;
  char buffer[4096];
  DWORD n = 0;
  for (;;) {
    if (!::ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      Error e = LastError("read", path);
      ::CloseHandle(h);
      return e;
    }
    // At the end of the file ReadFile succeeds with zero bytes, so the end is told by the count
    // and not by a failure.
    if (n == 0) break;
    content.append(buffer, n);
  }
  ::CloseHandle(h);
  return std::optional<std::string>(std::move(content));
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
