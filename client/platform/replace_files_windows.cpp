// Windows side of replacing files; built only on Windows. A running executable can be renamed but
// not deleted; renames are written through to the disk before MoveFileExW returns.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "client/platform/exit_cleanup.h"
#include "client/platform/replace_files.h"
#include "client/platform/windows_handle.h"

namespace vrex::platform {
namespace {

Error LastError(const std::string& what) {
  DWORD err = ::GetLastError();
  return SystemFail(what + ": error " + std::to_string(err), static_cast<int>(err));
}

// Deletes `path`, waiting for up to about five seconds while the file can't be deleted yet: a
// file that just ran stays in use until its process is wholly gone, which a crash (and the error
// report the system makes of it) delays.
void DeleteWhenFree(const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::DeleteFileW(path.c_str())) return;
    const DWORD err = ::GetLastError();
    if (err != ERROR_ACCESS_DENIED && err != ERROR_SHARING_VIOLATION) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace

struct NewFile::Impl {
  std::filesystem::path path;
  WindowsHandle handle;
  bool kept = false;
  RemovedAtExit removed;
  ~Impl() {
    (void)handle.Close();
    if (!kept) DeleteWhenFree(path);
  }
};

NewFile::NewFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NewFile::NewFile(NewFile&&) noexcept = default;
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

Result<std::optional<NewFile>> NewFile::Create(const std::filesystem::path& path,
                                               std::filesystem::perms) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  auto hold = HoldOffExit();
  // CREATE_NEW: a name that exists, even as a link to elsewhere, is never opened.
  *impl->handle.out() = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (impl->handle.get() == INVALID_HANDLE_VALUE) {
    impl->kept = true;  // not ours
    if (::GetLastError() == ERROR_FILE_EXISTS) return std::optional<NewFile>();
    return LastError("open " + path.string());
  }
  impl->removed = RemovedAtExit(path);
  return std::optional<NewFile>(NewFile(std::move(impl)));
}

const std::filesystem::path& NewFile::path() const {
  return impl_->path;
}

Status NewFile::Write(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>((std::min<size_t>)(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(impl_->handle.get(), bytes.data() + done, chunk, &n, nullptr)) {
      return LastError("write " + impl_->path.string());
    }
    done += n;
  }
  return Ok();
}

Status NewFile::Finish() {
  const std::string name = impl_->path.string();
  if (!::FlushFileBuffers(impl_->handle.get())) return LastError("sync " + name);
  if (!impl_->handle.Close()) return LastError("close " + name);
  return Ok();
}

void NewFile::Keep() {
  impl_->kept = true;
  impl_->removed.Forget();
}

struct MappedFile::Impl {
  const void* data = nullptr;
  size_t size = 0;
  ~Impl() {
    if (data != nullptr) ::UnmapViewOfFile(data);
  }
};

MappedFile::MappedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MappedFile::MappedFile(MappedFile&&) noexcept = default;
MappedFile& MappedFile::operator=(MappedFile&&) noexcept = default;
MappedFile::~MappedFile() = default;

Result<MappedFile> MappedFile::Open(const std::filesystem::path& path) {
  WindowsHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return LastError("open " + path.string());
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(file.get(), &size)) return LastError("stat " + path.string());
  auto impl = std::make_unique<Impl>();
  impl->size = static_cast<size_t>(size.QuadPart);
  if (impl->size > 0) {
    // The view keeps the mapping alive; neither handle is needed once it is made.
    WindowsHandle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (mapping.get() == nullptr) return LastError("map " + path.string());
    impl->data = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (impl->data == nullptr) return LastError("map " + path.string());
  }
  return MappedFile(std::move(impl));
}

std::string_view MappedFile::bytes() const {
  return {static_cast<const char*>(impl_->data), impl_->size};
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
