// The portable half of source_files.h: the error texts, and the checks that an opened file is
// the regular file that was listed and is unchanged once read. The system calls are in
// source_files_linux.cpp and source_files_windows.cpp.
#include "client/platform/source_files.h"

#include "client/platform/source_files_internal.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

using source_files_system::Changed;
using source_files_system::Examine;

Error source_files_system::Changed(const std::string& path, std::string_view what) {
  return Error(path + ": changed while it was being sent: " + std::string(what));
}

Error source_files_system::Removed(const std::string& path) {
  return Error(path + ": removed before it was sent");
}

Error NoLongerListed(const std::string& root, const std::string& relPath, const std::string& path) {
  // Only to choose the message: nothing below the root is read.
  Result<SourceDirectory> dir = SourceDirectory::Open(root);
  if (dir) {
    Result<EntryInfo> now = dir->Stat(relPath, path);
    if (now && now->type != EntryType::kRegular) return Changed(path, "not a regular file");
  }
  return source_files_system::Removed(path);
}

Result<InputFile> InputFile::Checked(SourceHandle handle, const std::string& path,
                                     const EntryInfo* listed) {
  Result<source_files_system::Examined> opened = Examine(handle, path);
  if (!opened) return opened.error();
  if (opened->info.type != EntryType::kRegular) return Changed(path, "not a regular file");
  if (listed != nullptr && opened->info.id != listed->id) {
    return Changed(path, "replaced by another file");
  }
  return InputFile(std::move(handle), path, opened->state);
}

Result<std::optional<NamedFile>> SourceDirectory::Named(SourceHandle handle,
                                                        const std::string& path) {
  Result<source_files_system::Examined> opened = Examine(handle, path);
  if (!opened) return opened.error();
  NamedFile found{opened->info, std::nullopt};
  if (found.info.type == EntryType::kRegular) {
    found.file.emplace(InputFile(std::move(handle), path, opened->state));
  }
  return std::optional<NamedFile>(std::move(found));
}

Status InputFile::CheckUnchanged(uint64_t size) const {
  Result<source_files_system::Examined> now = Examine(handle_, path_);
  if (!now) return now.error();
  if (now->state != opened_ || opened_.size != size) {
    return Error(path_ + ": file changed as it was read");
  }
  return Ok();
}

}  // namespace vrex::platform
