// Windows side: each directory on the way is opened with FILE_FLAG_OPEN_REPARSE_POINT and held
// open without delete sharing while the names below it are used, so a junction or symbolic link
// is seen (and refused) rather than followed, and nothing on the way can be swapped for one. A
// file is written under a temporary name and moved into place with MoveFileExW.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

#include "client/platform/output_tree.h"

#include "client/platform/exit_cleanup.h"
#include "client/platform/output_tree_internal.h"
#include "client/platform/system_error.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {

using output_tree_system::PlainName;

struct DirectoryHandle::Impl {
  std::wstring path;
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::unique_ptr<Impl> parent;  // kept open, so the way here stays as checked
  ~Impl() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

struct OutputFile::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string shown;
  std::wstring path;       // the final name
  std::wstring temporary;  // empty once moved to `path`
  bool replace = false;
  RemovedAtExit at_exit;  // the temporary name, while there is one
  ~Impl();
};

// Nothing to keep: names are compared in upper case before a file is started (SameFileKey), so
// two that the file system takes for one never both reach it.
struct WrittenFiles::Impl {};

WrittenFiles::WrittenFiles() : impl_(std::make_unique<Impl>()) {}
WrittenFiles::~WrittenFiles() = default;

namespace {

// Opens an existing directory entry itself (never what a reparse point names) and checks that it
// is a plain directory.
Result<HANDLE> OpenPlainDirectory(const std::wstring& path, const std::string& shown) {
  HANDLE h = ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PathError("mkdir", shown, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) {
    DWORD err = ::GetLastError();
    ::CloseHandle(h);
    return PathError("mkdir", shown, err);
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::CloseHandle(h);
    return Error("mkdir " + shown + ": is a symbolic link or junction, not followed");
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::CloseHandle(h);
    return PathError("mkdir", shown, ERROR_DIRECTORY);
  }
  return h;
}

// Removes the temporary name of `file`. At the end of the process, a file still open goes when the
// process's handles close.
void DeleteTemporary(const OutputFile::Impl& file) {
  (void)::DeleteFileW(file.temporary.c_str());
}

}  // namespace

DirectoryHandle::DirectoryHandle() = default;
DirectoryHandle::~DirectoryHandle() = default;
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::DirectoryHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<DirectoryHandle> OpenDirectory(const std::filesystem::path& path) {
  auto impl = std::make_unique<DirectoryHandle::Impl>();
  impl->path = std::filesystem::absolute(path).wstring();
  // The user's own path: links in it are followed, like any path typed on the command line.
  impl->handle = ::CreateFileW(impl->path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (impl->handle == INVALID_HANDLE_VALUE) {
    return PathError("open", path.string(), ::GetLastError());
  }
  return DirectoryHandle(std::move(impl));
}

Result<DirectoryHandle> MakeDirectoriesBelow(const DirectoryHandle& root,
                                             std::span<const std::string> components,
                                             const std::filesystem::path& shown) {
  if (!root.valid()) return PathError("mkdir", shown.string(), ERROR_INVALID_HANDLE);
  for (const std::string& name : components) {
    if (!PlainName(name)) return PathError("mkdir", shown.string(), ERROR_INVALID_NAME);
  }
  // The chain of held handles starts with a second handle of the root.
  auto current = std::make_unique<DirectoryHandle::Impl>();
  current->path = root.impl()->path;
  if (!::DuplicateHandle(::GetCurrentProcess(), root.impl()->handle, ::GetCurrentProcess(),
                         &current->handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return PathError("mkdir", shown.string(), ::GetLastError());
  }
  for (const std::string& name : components) {
    std::wstring path = current->path + L"\\" + Wide(name);
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
      return PathError("mkdir", shown.string(), ::GetLastError());
    }
    Result<HANDLE> h = OpenPlainDirectory(path, shown.string());
    if (!h) return h.error();
    auto next = std::make_unique<DirectoryHandle::Impl>();
    next->path = std::move(path);
    next->handle = *h;
    next->parent = std::move(current);
    current = std::move(next);
  }
  return DirectoryHandle(std::move(current));
}

// ".<name>.vrex-partial-<random>", cut so the whole stays a valid name (255 UTF-16 units).
std::wstring TemporaryName(const std::wstring& name, std::mt19937_64& random) {
  constexpr size_t kMaxName = 255;
  constexpr std::wstring_view kMark = L".vrex-partial-";
  wchar_t tag[17];
  std::swprintf(tag, 17, L"%016llx", static_cast<unsigned long long>(random()));
  size_t keep = (std::min)(name.size(), kMaxName - 1 - kMark.size() - 16);
  // Not between the two halves of a surrogate pair.
  if (keep > 0 && keep < name.size() && name[keep] >= 0xDC00 && name[keep] <= 0xDFFF) --keep;
  return L"." + name.substr(0, keep) + std::wstring(kMark) + tag;
}

Result<OutputFile> CreateFileIn(const DirectoryHandle& dir, const std::string& name, bool replace,
                                std::string_view shownUtf8, uint64_t /*expectedSize*/,
                                WrittenFiles* /*written*/) {
  // In the system's narrow encoding, as the texts of the other calls here.
  const std::string shown =
      std::filesystem::path(std::u8string(shownUtf8.begin(), shownUtf8.end())).string();
  if (!dir.valid()) return PathError("open", shown, ERROR_INVALID_HANDLE);
  if (!PlainName(name)) return PathError("open", shown, ERROR_INVALID_NAME);
  const std::wstring wide = Wide(name);
  auto impl = std::make_unique<OutputFile::Impl>();
  impl->shown = shown;
  impl->path = dir.impl()->path + L"\\" + wide;
  impl->replace = replace;
  // The entry itself, a link not followed.
  const DWORD existing = ::GetFileAttributesW(impl->path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if (!replace) return PathError("open", impl->shown, ERROR_FILE_EXISTS);
    if ((existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
      return Error("open " + impl->shown + ": not a regular file, not followed");
    }
    // Not writable in place, so not replaced either.
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
      return PathError("open", impl->shown, ERROR_ACCESS_DENIED);
    }
  } else if (DWORD err = ::GetLastError();
             err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
    return PathError("open", impl->shown, err);
  }

  std::unique_lock<std::recursive_mutex> hold = HoldOffExit();
  static std::mt19937_64 random(std::random_device{}());
  DWORD err = ERROR_FILE_EXISTS;
  // A name left by another download (or taken on purpose) is passed over.
  for (int attempt = 0; attempt < 100 && err == ERROR_FILE_EXISTS; ++attempt) {
    impl->temporary = dir.impl()->path + L"\\" + TemporaryName(wide, random);
    // Delete sharing: the clean-up at the end of the process may remove it while it is open.
    impl->handle = ::CreateFileW(impl->temporary.c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    err = impl->handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  }
  if (err != ERROR_SUCCESS) {
    impl->temporary.clear();
    return PathError("open", impl->shown, err);
  }
  impl->at_exit = RemovedAtExit([file = impl.get()] { DeleteTemporary(*file); });
  return OutputFile(std::move(impl));
}

OutputFile::Impl::~Impl() {
  if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  at_exit.RemoveNow();
}

std::string SameFileKey(std::string name) {
  std::wstring wide = Wide(name);
  if (wide.empty()) return name;
  ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return Utf8(wide);
}

Status OutputFile::Write(std::string_view bytes) {
  if (!is_open()) return PathError("write", impl_ ? impl_->shown : "", ERROR_INVALID_HANDLE);
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>((std::min<size_t>)(bytes.size(), 1u << 30));
    DWORD n = 0;
    if (!::WriteFile(impl_->handle, bytes.data(), chunk, &n, nullptr)) {
      return PathError("write", impl_->shown, ::GetLastError());
    }
    bytes.remove_prefix(n);
  }
  return Ok();
}

Status OutputFile::Commit() {
  if (!is_open()) return PathError("close", impl_ ? impl_->shown : "", ERROR_INVALID_HANDLE);
  HANDLE h = impl_->handle;
  impl_->handle = INVALID_HANDLE_VALUE;
  if (!::CloseHandle(h)) return PathError("close", impl_->shown, ::GetLastError());
  // A file to replace lends the new one its security descriptor and attributes (ReplaceFileW);
  // with none there (any more), the new file is moved into place. A name taken meanwhile (or,
  // when replacing, a file another program holds open) ends here with the system's text.
  bool moved = false;
  if (impl_->replace) {
    if (const DWORD old = ::GetFileAttributesW(impl_->path.c_str());
        old != INVALID_FILE_ATTRIBUTES) {
      // Made read-only since the file was started: still not to be replaced.
      if ((old & FILE_ATTRIBUTE_READONLY) != 0) {
        return PathError("rename", impl_->shown, ERROR_ACCESS_DENIED);
      }
      // ReplaceFileW gives them as well; said here too for the systems (wine) where it does not.
      constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
      if ((old & kKept) != 0) (void)::SetFileAttributesW(impl_->temporary.c_str(), old & kKept);
    }
    moved = ::ReplaceFileW(impl_->path.c_str(), impl_->temporary.c_str(), nullptr,
                           REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                           nullptr) != 0;
    if (!moved && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
      return PathError("rename", impl_->shown, ::GetLastError());
    }
  }
  if (!moved && !::MoveFileExW(impl_->temporary.c_str(), impl_->path.c_str(),
                               impl_->replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
    return PathError("rename", impl_->shown, ::GetLastError());
  }
  impl_->at_exit.Forget();
  impl_->temporary.clear();
  return Ok();
}

bool OutputFile::is_open() const {
  return impl_ != nullptr && impl_->handle != INVALID_HANDLE_VALUE;
}

}  // namespace vrex::platform
