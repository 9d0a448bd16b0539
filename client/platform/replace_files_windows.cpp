// Windows side of replacing files; built only on Windows. A running executable can be renamed but
// not deleted; renames are written through to the disk before MoveFileExW returns.
#include <windows.h>

#include <algorithm>
#include <string>

#include "client/platform/replace_files.h"

namespace vrex::platform {
namespace {

Error LastError(const std::string& what) {
  DWORD err = ::GetLastError();
  return Error(what + ": error " + std::to_string(err), static_cast<int>(err));
}

// A file handle closed on every path out.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool Close() {
    BOOL ok = ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok != FALSE;
  }

 private:
  HANDLE h_;
};

Status WriteSynced(const std::filesystem::path& path, std::string_view content) {
  const std::string name = path.string();
  Handle h(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return LastError("open " + name);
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

Status WriteFileSynced(const std::filesystem::path& path, std::string_view content,
                       std::filesystem::perms) {
  Status written = WriteSynced(path, content);
  if (!written) ::DeleteFileW(path.c_str());
  return written;
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError("rename " + from.string() + " " + to.string());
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
