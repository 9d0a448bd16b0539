// Windows side: a directory of the tree is held open without delete sharing (it can't be renamed
// or replaced meanwhile) and listed through its handle with the file ids of its entries. Entries
// are opened with FILE_FLAG_OPEN_REPARSE_POINT, so a symbolic link or junction is opened itself
// (and refused), and only when the file id is still the one the listing saw.
#include <windows.h>

#include <string>
#include <vector>

#include "client/platform/source_files.h"
#include "client/platform/source_files_internal.h"
#include "client/platform/system_error.h"
#include "client/platform/windows_text.h"

namespace vrex::platform {
namespace {

using source_files_system::Changed;

// SourceHandle stores the handle as an integer; this undoes the cast made where it was opened.
HANDLE AsHandle(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// INVALID_HANDLE_VALUE is -1 as an integer, so a failed open and a closed SourceHandle look the
// same and neither reaches CloseHandle.
void CloseIfOpen(intptr_t handle) {
  if (handle != -1) ::CloseHandle(AsHandle(handle));
}

// The name `name` in the directory `dir` (a path).
std::wstring Child(const std::string& dir, const std::string& name) {
  std::wstring out = Wide(dir);
  // Adds a separator only where one is missing: `C:\` and `a` give `C:\a`, `src` and `a` give
  // `src\a`. An empty `dir` leaves the name alone, which keeps it relative.
  if (!out.empty() && out.back() != L'\\' && out.back() != L'/') out.push_back(L'\\');
  out += Wide(name);
  return out;
}

// Reparse points (symbolic links, junctions) are never followed.
EntryType TypeOf(DWORD attributes) {
  // Must be tested first: a junction has the directory attribute too and would otherwise be walked
  // into as a directory.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryType::kOther;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryType::kDirectory;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryType::kOther;
  return EntryType::kRegular;
}

EntryInfo InfoOf(const BY_HANDLE_FILE_INFORMATION& info) {
  const EntryType type = TypeOf(info.dwFileAttributes);
  if (type == EntryType::kOther) return {};
  // The size comes in two 32-bit halves. High 1 and low 16 give 4294967296 + 16 = 4294967312;
  // without the cast before the shift the high half would be lost.
  const uint64_t size = type == EntryType::kRegular
                            ? (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow
                            : 0;
  // The file index is unique only within a volume, so the volume's serial number goes with it.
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
  // CreateFileW opens a directory only with backup semantics, but with that flag it opens plain
  // files as well. A caller that asks for a directory must therefore check the type of what it
  // got.
  const DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT |
                      (directory ? FILE_FLAG_BACKUP_SEMANTICS : FILE_FLAG_SEQUENTIAL_SCAN);
  // Returns INVALID_HANDLE_VALUE on failure, with the reason in GetLastError; otherwise the caller
  // must close the handle.
  return ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
}

}  // namespace

Result<source_files_system::Examined> source_files_system::Examine(const SourceHandle& handle,
                                                                   const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  // Two queries, as only FILE_BASIC_INFO has the change time. The second is skipped when the first
  // fails, so GetLastError below belongs to the one that failed.
  if (!::GetFileInformationByHandle(AsHandle(handle.get()), &info) ||
      !::GetFileInformationByHandleEx(AsHandle(handle.get()), FileBasicInfo, &basic,
                                      sizeof basic)) {
    return PathErrorInSystemWords("fstat", path, ::GetLastError());
  }
  // Windows times are single 64-bit counts of 100 ns, so each goes whole into the first slot of
  // its pair and the nanosecond slot stays 0.
  const InputFile::State state{
      (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
      basic.LastWriteTime.QuadPart, 0, basic.ChangeTime.QuadPart, 0};
  return Examined{InfoOf(info), state};
}

void SourceHandle::Close() {
  CloseIfOpen(value_);
  // Makes a repeated Close harmless; the system may reuse the old handle value for another object.
  value_ = -1;
}

// InputFile

Result<InputFile> InputFile::Open(const std::string& path) {
  // A link at `path` is opened itself, not its target.
  HANDLE h = OpenEntry(Wide(path), false);
  if (h == INVALID_HANDLE_VALUE) return PathErrorInSystemWords("open", path, ::GetLastError());
  return Checked(SourceHandle(reinterpret_cast<intptr_t>(h)), path, nullptr);
}

Result<size_t> InputFile::Read(char* data, size_t size) {
  // ReadFile takes a 32-bit count. A plain cast would turn a request for 4 GiB + 16 bytes into one
  // for 16 bytes, or one for exactly 4 GiB into 0, which looks like the end of the file. Capped at
  // 1 GiB, a large request just gets a short read, so callers must go on until 0.
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!::ReadFile(AsHandle(handle_.get()), data, want, &got, nullptr)) {
    return PathErrorInSystemWords("read", path_, ::GetLastError());
  }
  return static_cast<size_t>(got);
}

// SourceDirectory

Result<SourceDirectory> SourceDirectory::Open(const std::string& path) {
  // The user's own path: links in it are followed, like any path typed on the command line.
  HANDLE h = ::CreateFileW(Wide(path).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PathErrorInSystemWords("open", path, ::GetLastError());
  SourceHandle handle(reinterpret_cast<intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info))
    return PathErrorInSystemWords("open", path, ::GetLastError());
  // Backup semantics also let a plain file open. No call has failed at this point, so the error
  // code is given explicitly.
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return PathErrorInSystemWords("open", path, ERROR_DIRECTORY);
  }
  return SourceDirectory(std::move(handle), path, InfoOf(info).id);
}

// Asks only for attributes and shares everything, so the look neither needs read access to the
// contents nor hinders others that use the file. A link is described itself and not followed.
Result<EntryInfo> SourceDirectory::Stat(const std::string& name, const std::string& path) const {
  HANDLE h =
      ::CreateFileW(Child(path_, name).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return PathErrorInSystemWords("lstat", path, ::GetLastError());
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL ok = ::GetFileInformationByHandle(h, &info);
  // Read before CloseHandle, which may overwrite the thread's last error.
  const DWORD error = ::GetLastError();
  ::CloseHandle(h);
  if (!ok) return PathErrorInSystemWords("lstat", path, error);
  return InfoOf(info);
}

// Reads the directory in buffers of records, each of which already has type, size and file id, so
// no entry has to be opened.
Result<std::vector<DirectoryEntry>> SourceDirectory::List() const {
  std::vector<DirectoryEntry> entries;
  // 8-byte aligned, as the records in it are.
  std::vector<uint64_t> buffer(8192);
  // 8192 elements of 8 bytes: 65536 bytes for each call.
  const DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(uint64_t));
  // The first call starts from the beginning even when the handle was listed before; the calls
  // after it must use the other class, or they would return the same first entries forever.
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  for (;;) {
    if (!::GetFileInformationByHandleEx(AsHandle(handle_.get()), kind, buffer.data(), bytes)) {
      const DWORD error = ::GetLastError();
      // The normal end of a listing is reported as a failed call with this code.
      if (error == ERROR_NO_MORE_FILES) break;
      return PathErrorInSystemWords("readdirent", path_, error);
    }
    kind = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* e = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      // The name has no terminating zero and its length is in bytes: 10 bytes are 5 UTF-16 units.
      std::string name = Utf8(std::wstring_view(e->FileName, e->FileNameLength / sizeof(wchar_t)));
      if (name != "." && name != "..") {
        DirectoryEntry entry{std::move(name), {}};
        entry.info.type = TypeOf(e->FileAttributes);
        if (entry.info.type == EntryType::kRegular) {
          entry.info.size = static_cast<uint64_t>(e->EndOfFile.QuadPart);
        }
        if (entry.info.type != EntryType::kOther) {
          // The record has a file id but no volume, so the directory's own is filled in. The
          // result has the same form as the identity from InfoOf, which OpenDirectory compares it
          // with.
          entry.info.id = {id_.device, static_cast<uint64_t>(e->FileId.QuadPart)};
        }
        entries.push_back(std::move(entry));
      }
      // A zero offset marks the last record of this buffer, not of the directory; the outer loop
      // then asks for more.
      if (e->NextEntryOffset == 0) break;
      // The offset counts from the start of the current record, not of the buffer.
      at += e->NextEntryOffset;
    }
  }
  return entries;
}

Result<std::vector<DirectoryEntry>> SourceDirectory::ListDirectories() const {
  // The listing tells every entry's type at no extra cost.
  Result<std::vector<DirectoryEntry>> entries = List();
  // A failed listing goes back unchanged, as there is no vector to filter.
  if (!entries) return entries;
  std::erase_if(*entries,
                [](const DirectoryEntry& e) { return e.info.type != EntryType::kDirectory; });
  return entries;
}

Result<SourceDirectory> SourceDirectory::OpenDirectory(const std::string& name,
                                                       const EntryInfo& listed,
                                                       const std::string& path) const {
  // Opened by a path built anew from `path_`, not relative to the handle. This directory's handle,
  // held without delete sharing, keeps that path leading to the same directory.
  HANDLE h = OpenEntry(Child(path_, name), true);
  if (h == INVALID_HANDLE_VALUE) return PathErrorInSystemWords("open", path, ::GetLastError());
  SourceHandle handle(reinterpret_cast<intptr_t>(h));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info))
    return PathErrorInSystemWords("open", path, ::GetLastError());
  const EntryInfo opened = InfoOf(info);
  // The type is checked before the identity, so a file or junction that took the name is reported
  // as such and not merely as replaced.
  if (opened.type != EntryType::kDirectory) return Changed(path, "not a directory");
  // Another directory under the same name has another file id.
  if (opened.id != listed.id) return Changed(path, "replaced by another file");
  return SourceDirectory(std::move(handle), path, opened.id);
}

Result<InputFile> SourceDirectory::OpenFile(const std::string& name, const EntryInfo& listed,
                                            const std::string& path) const {
  HANDLE h = OpenEntry(Child(path_, name), false);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // The entry was listed before, so either code means that it, or the way to it, has gone since.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return source_files_system::Removed(path);
    }
    return PathErrorInSystemWords("open", path, error);
  }
  // The listed entry goes along for Checked, where InputFile::Open passes nullptr because it has
  // no listing.
  return InputFile::Checked(SourceHandle(reinterpret_cast<intptr_t>(h)), path, &listed);
}

// An empty optional means that nothing has this name; other failures are errors, and whatever
// opens goes on to Named.
Result<std::optional<NamedFile>> SourceDirectory::OpenNamed(const std::string& name,
                                                            const std::string& path) const {
  // Links followed; backup semantics, so that a directory of that name opens and is seen as one.
  HANDLE h =
      ::CreateFileW(Child(path_, name).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return std::optional<NamedFile>();
    }
    return PathErrorInSystemWords("open", path, error);
  }
  return Named(SourceHandle(reinterpret_cast<intptr_t>(h)), path);
}

// Handles have no such limit.
std::optional<uint64_t> OpenFilesLeft() {
  // The same answer as the Linux side gives for an unlimited process, so callers need no separate
  // case.
  return std::nullopt;
}

}  // namespace vrex::platform
