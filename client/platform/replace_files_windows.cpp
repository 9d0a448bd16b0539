// Windows side of replacing files; built only on Windows. A running executable can be renamed but
// not deleted; renames are written through to the disk before MoveFileExW returns.
#include <windows.h>

#include <algorithm>
#include <string>

#include "client/platform/replace_files.h"
#include "client/platform/windows_handle.h"

namespace vrex::platform {
namespace {

Error LastError(const std::string& what) {
  DWORD err = ::GetLastError();
  return Error(what + ": error " + std::to_string(err), static_cast<int>(err));
}

// Writes the new file `h` names and flushes it; removing it on failure is the caller's.
Status WriteSynced(WindowsHandle& h, const std::string& name, std::string_view content) {
  size_t done = 0;
  while (done < content.size()) {
    DWORD chunk = static_cast<DWORD>((std::min<size_t>)(content.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(h.get(), content.data() + done, chunk, &n, nullptr)) {
      return LastError("write " + name);
    }
    done += n;
  }
  if (!::FlushFileBuffers(h.get())) return LastError("sync " + name);
  if (!h.Close()) return LastError("close " + name);
  return Ok();
}

}  // namespace

Result<bool> CreateFileSynced(const std::filesystem::path& path, std::string_view content,
                              std::filesystem::perms) {
  const std::string name = path.string();
  // CREATE_NEW: a name that exists, even as a link to elsewhere, is never opened.
  WindowsHandle h(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_EXISTS) return false;
    return LastError("open " + name);
  }
  if (Status written = WriteSynced(h, name, content); !written) {
    (void)h.Close();
    ::DeleteFileW(path.c_str());
    return written.error();
  }
  return true;
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError("rename " + from.string() + " " + to.string());
  }
  return Ok();
}

Status LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
  if (!::CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) {
    return LastError("link " + existing.string() + " " + link.string());
  }
  return Ok();
}

Status RemoveFile(const std::filesystem::path& path) {
  if (!::DeleteFileW(path.c_str())) return LastError("remove " + path.string());
  return Ok();
}

Status SyncDirectory(const std::filesystem::path&) {
  return Ok();
}

}  // namespace vrex::platform
