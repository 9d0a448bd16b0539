/*
 * Compares a dataset directory with a fixed table of paths, in two passes. During the walk each
 * entry of the top two levels is looked up in the table, judged by kind and emptiness, and
 * recorded. Once the walk has ended well, the table is gone through for paths that were never
 * recorded. Unknown or unfit entries are therefore reported before missing ones, and the first
 * problem found is the one returned.
 */
#include "client/rpc/transfer/upload/dataset_structure.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "client/logger/logger.h"
#include "client/rpc/transfer/upload/walk.h"
#include "client/util/home.h"

namespace vrex::rpc::transfer {
namespace {

namespace fs = std::filesystem;

// What a required entry must be.
enum entryProperty { kFile = 1, kDirectory = 2, kFileOrDirectory = 3 };

// Gives the word that opens a "not found" message. The return after the switch serves only a value
// outside the enumerators.
std::string_view KindWord(entryProperty kind) {
  switch (kind) {
    case kFile:
      return "file";
    case kDirectory:
      return "directory";
    case kFileOrDirectory:
      return "file or directory";
  }
  return "";
}

// One row of the layout; `path` is relative to the dataset directory and always written with "/".
struct RequiredEntry {
  std::string_view path;
  entryProperty kind;
};

// The order of the rows decides which missing entry is named: without "train", its two children
// are missing as well, but "train" stands first. Keep the count in step with the rows, as a
// shorter list still compiles and is padded with blank entries.
constexpr std::array<RequiredEntry, 11> datasetDirectoryStructure = {{
    {"train", kDirectory},
    {"train/train_data", kFileOrDirectory},
    {"train/train_label", kFile},
    {"test", kDirectory},
    {"test/test_data", kFileOrDirectory},
    {"test/test_label", kFile},
    {"test_submit", kDirectory},
    {"test_submit/test_data", kFileOrDirectory},
    {"test_submit/test_label", kFile},
    {"data_loader.py", kFile},
    {"evaluation.py", kFile},
}};

// Matches the whole path exactly, case included. The pointer leads into the constant table, so it
// stays valid; null means the path is not part of the layout.
const RequiredEntry* FindRequired(std::string_view path) {
  auto it = std::find_if(datasetDirectoryStructure.begin(), datasetDirectoryStructure.end(),
                         [&](const RequiredEntry& e) { return e.path == path; });
  return it == datasetDirectoryStructure.end() ? nullptr : &*it;
}

// True when the directory has no entries; found by reading one name.
Result<bool> EmptyDirectory(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(util::PathFromUtf8(path), ec);
  // Must come before the comparison below: a failed open also leaves the end iterator, so an
  // unreadable directory would pass for an empty one.
  if (ec) return SystemFail(logger::Sprint("open ", path, ": ", ec.message()), ec.value());
  return it == fs::directory_iterator();
}

// Checks the kind before the content, so a directory in a file's place is reported as the wrong
// kind. An entry that is neither a regular file nor a directory is refused under all three kinds.
Status Judge(const RequiredEntry& required, const std::string& fullPath, const std::string& path,
             const FileInfo& info) {
  const bool file = info.type == fs::file_type::regular;
  const bool directory = info.type == fs::file_type::directory;
  // A lambda so that the directory is opened only once the entry is known to be one.
  auto emptyDirectory = [&]() -> Status {
    Result<bool> empty = EmptyDirectory(fullPath);
    if (!empty.ok()) return empty.error();
    if (*empty) return Fail("should not be an empty directory: " + path);
    return Ok();
  };
  switch (required.kind) {
    case kFile:
      if (!file) return Fail("should be a regular file: " + path);
      if (info.size == 0) return Fail("should not be an empty file: " + path);
      return Ok();
    case kDirectory:
      if (!directory) return Fail("should be a regular directory: " + path);
      return emptyDirectory();
    case kFileOrDirectory:
      if (!file && !directory) return Fail("should be a regular file or directory: " + path);
      if (directory) return emptyDirectory();
      if (info.size == 0) return Fail("should not be an empty file: " + path);
      return Ok();
  }
  return Ok();
}

}  // namespace

Status checkDatasetStructure(const std::string& datasetDir) {
  std::map<std::string, FileInfo> entries;
  Status walked =
      filepathWalk(datasetDir, /*includeDirectory=*/true,
                   [&](const std::string& fullPath, const std::string& relPath,
                       const FileInfo& info) -> WalkStep {
                     std::string path = relPath;
                     // The table uses "/", so a path with the Windows separator has to be turned
                     // before the lookup; the messages show it in this form too.
                     std::replace(path.begin(), path.end(), '\\', '/');
                     // Two separators mean a third level: "train/train_data/x" stops here, while
                     // "train/x" goes on and is refused as unknown. Without this check, the
                     // contents of the data directories would be refused too.
                     if (std::count(path.begin(), path.end(), '/') >= 2) return WalkStep::SkipDir();
                     const RequiredEntry* required = FindRequired(path);
                     if (required == nullptr) {
                       return Fail((info.type == fs::file_type::regular ? "invalid file: "
                                                                        : "invalid directory: ") +
                                   path);
                     }
                     if (Status judged = Judge(*required, fullPath, path, info); !judged.ok())
                       return judged;
                     entries.emplace(path, info);
                     return Ok();
                   });
  if (!walked.ok()) return walked;
  // Only presence counts here, since each recorded entry has already passed Judge.
  for (const RequiredEntry& required : datasetDirectoryStructure) {
    if (entries.count(std::string(required.path)) == 0) {
      return Fail(logger::Sprint(KindWord(required.kind), " not found: ", required.path));
    }
  }
  return Ok();
}

}  // namespace vrex::rpc::transfer
