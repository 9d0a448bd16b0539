// Windows side: a directory of the tree is held open without delete sharing (it can't be renamed
// or replaced meanwhile) and listed through its handle with the file ids of its entries. Entries
// are opened with FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction is opened itself
// (and refused), and only when the file id is still the one the listing saw.
#include <windows.h>

#include <string>
#include <vector>

#include "client/platform/source_files.h"

namespace vrex::platform {
namespace {

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  int n = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr,
                                nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), n, nullptr,
                        nullptr);
  return out;
}

Error SystemError(std::string_view op, const std::string& path, DWORD code) {
  wchar_t* text = nullptr;
  ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string reason =
      text != nullptr ? Narrow(text, ::wcslen(text)) : "error " + std::to_string(code);
  if (text != nullptr) ::LocalFree(text);
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return Error(std::string(op) + " " + path + ": " + reason, static_cast<int>(code));
}

Error Changed(const std::string& path, std::string_view what) {
  return Error(path + ": changed while it was being sent: " + std::string(what));
}

HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

void CloseIfOpen(intptr_t handle) {
  if (handle != -1) ::CloseHandle(AsHandle(handle));
}

// The name `name` in the directory `dir` (a path).
std::wstring Child(const std::string& dir, const std::string& name) {
  std::wstring out = Wide(dir);
  if (!out.empty() && out.back() != L'\\' && out.back() != L'/') out.push_back(L'\\');
  out += Wide(name);
  return out;
}

// Reparse points (symbolic links, junctions) are never followed.
EntryType TypeOf(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::kOther;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::kOther;
  return EntryType::kRegular;
}

EntryInfo InfoOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const EntryType type = TypeOf(info.dwFileAttributes);
  if (type == EntryType::kOther) return {};
  const uint64_t size = type == EntryType::kRegular
                            ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow
                            : 0;
  return {type, size,
          FileId{info.dwVolumeSerialNumber,
                 (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow}};
}

// The entry `path` itself, a reparse point not followed, for reading (a file) or listing.
HANDLE OpenEntry(const std::wstring& path, bool directory) {
  const DWORD access = directory ? FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES : GENERIC_READ;
  // No delete sharing for a directory: held open, it stays where it is while its entries are used.
  const DWORD share = directory ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT |
                      (directory ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_SEQUENTIAL_SCAN);
  return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

// The size and times of the open file `h`.
Result<InputFile::State> StateOf(HANDLE h, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(h, &info) ||
      !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    return SystemError("fstat", path, ::GetLastError());
  }
  return InputFile::State{(static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                          basic.LastWriteTime.QuadPart, 0, basic.ChangeTime.QuadPart, 0};
}

}  // namespace

void SourceHandle::Close() {
  CloseIfOpen(value_);
  value_ = -1;
}

// InputFile

Result<InputFile> InputFile::Open(const std::string& path) {
  HANDLE h = OpenEntry(Wide(path), false);
  if (h == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  return Checked(SourceHandle(reinterpret_cast<intptr_t>(h)), path, nullptr);
}

Result<InputFile> InputFile::Checked(SourceHandle handle, const std::string& path,
                                     const EntryInfo* listed) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(AsHandle(handle.get()), &info)) {
    return SystemError("fstat", path, ::GetLastError());
  }
  const EntryInfo opened = InfoOf(info);
  if (opened.type != EntryType::kRegular) return Changed(path, "not a regular file");
  if (listed != nullptr && opened.id != listed->id) {
    return Changed(path, "replaced by another file");
  }
  Result<State> state = StateOf(AsHandle(handle.get()), path);
  if (!state) return state.error();
  return InputFile(std::move(handle), path, *state);
}

Result<size_t> InputFile::Read(char* data, size_t size) {
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_.get()), data, want, &got, nullptr)) {
    return SystemError("read", path_, ::GetLastError());
  }
  return static_cast<size_t>(got);
}

Status InputFile::CheckUnchanged(uint64_t size) const {
  Result<State> now = StateOf(AsHandle(handle_.get()), path_);
  if (!now) return now.error();
  if (*now != opened_ || opened_.size != size) {
    return Error(path_ + ": file changed as it was read");
  }
  return Ok();
}

// SourceDirectory

Result<SourceDirectory> SourceDirectory::Open(const std::string& path) {
  // The user's own path: links in it are followed, like any path typed on the command line.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  SourceHandle handle(reinterpret_cast<intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return SystemError("open", path, ::GetLastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return SystemError("open", path, ERROR_DIRECTORY);
  }
  return SourceDirectory(std::move(handle), path, InfoOf(info).id);
}

Result<EntryInfo> SourceDirectory::Stat(const std::string& name, const std::string& path) const {
  HANDLE h =
      ::CreateFileW(Child(path_, name).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return SystemError("lstat", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return SystemError("lstat", path, error);
  return InfoOf(info);
}

Result<std::vector<DirectoryEntry>> SourceDirectory::List() const {
  std::vector<DirectoryEntry> entries;
  // 8-byte aligned, as the records in it are.
  std::vector<uint64_t> buffer(8192);
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(uint64_t));
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(AsHandle(handle_.get()), kind, buffer.data(), bytes)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) break;
      return SystemError("readdirent", path_, error);
    }
    kind = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      std::string name = Narrow(e->FileName, e->FileNameLength / sizeof(wchar_t));
      if (name != "." && name != "..") {
        DirectoryEntry entry{std::move(name), {}};
        entry.info.type = TypeOf(e->FileAttributes);
        if (entry.info.type == EntryType::kRegular) {
          entry.info.size = static_cast<uint64_t>(e->EndOfFile.QuadPart);
        }
        if (entry.info.type != EntryType::kOther) {
          entry.info.id = {id_.device, static_cast<uint64_t>(e->FileId.QuadPart)};
        }
        entries.push_back(std::move(entry));
      }
      if (e->NextEntryOffset == 0) break;
      at += e->NextEntryOffset;
    }
  }
  return entries;
}

Result<SourceDirectory> SourceDirectory::OpenDirectory(const std::string& name,
                                                       const EntryInfo& listed,
                                                       const std::string& path) const {
  HANDLE h = OpenEntry(Child(path_, name), true);
  if (h == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  SourceHandle handle(reinterpret_cast<intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return SystemError("open", path, ::GetLastError());
  const EntryInfo opened = InfoOf(info);
  if (opened.type != EntryType::kDirectory) return Changed(path, "not a directory");
  if (opened.id != listed.id) return Changed(path, "replaced by another file");
  return SourceDirectory(std::move(handle), path, opened.id);
}

Result<InputFile> SourceDirectory::OpenFile(const std::string& name, const EntryInfo& listed,
                                            const std::string& path) const {
  HANDLE h = OpenEntry(Child(path_, name), false);
  if (h == INVALID_HANDLE_VALUE) return SystemError("open", path, ::GetLastError());
  return InputFile::Checked(SourceHandle(reinterpret_cast<intptr_t>(h)), path, &listed);
}

}  // namespace vrex::platform
