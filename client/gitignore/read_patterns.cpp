#include "client/gitignore/read_patterns.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <optional>
#include <utility>

#include "client/logger/logger.h"
#include "client/platform/source_files.h"
#include "client/platform/system_error.h"
#include "client/util/clean_path.h"
#include "client/util/home.h"

namespace vrex::gitignore {

namespace fs = std::filesystem;

namespace {

// An error of the tree's reading with the system's words as this file shows them, first letter
// lower-cased: "open dir/.vrexignore: permission denied".
Error Shown(const Error& error) {
  const std::string& message = error.message();
  const int number = error.system_error();
  const std::string words = platform::SystemMessage(number);
  if (number == 0 || !message.ends_with(words)) return error;
  return SystemFail(
      message.substr(0, message.size() - words.size()) + platform::SystemErrorText(number), number);
}

// The largest ignore file read: more is not a list of patterns a person keeps.
constexpr uint64_t kMaxIgnoreFileSize = 1 << 20;

bool IsHiddenName(std::string_view name) {
  return name.size() > 1 && name.front() == '.';
}

// The source directory `root` (the user's text), looked up in the directory holding it without
// following a link at its end and opened relative to it, as the upload walks it.
Result<platform::SourceDirectory> OpenSourceDirectory(const std::string& root) {
  const auto [parentPath, base] = util::SplitParent(util::CleanPath(root));
  Result<platform::SourceDirectory> parent = platform::SourceDirectory::Open(parentPath);
  if (!parent) {
    // What looking the root up would have said: "lstat <root>: <reason>".
    return platform::PathError("lstat", root, parent.error().system_error());
  }
  Result<platform::EntryInfo> info = parent->Stat(base, root);
  if (!info) return Shown(info.error());
  if (info->type != platform::EntryType::kDirectory) return Fail("invalid argument");
  Result<platform::SourceDirectory> dir = parent->OpenDirectory(base, *info, root);
  if (!dir) return Shown(dir.error());
  return dir;
}

class TreeReader {
 public:
  TreeReader(std::string_view ignore_file_name, std::vector<std::string> root_dir)
      : ignore_file_name_(ignore_file_name), dir_(std::move(root_dir)) {}

  // Appends the patterns of `dir`, open, named `dir_path` (whose elements are `dir_`), and of
  // every directory below.
  Status ReadDirectory(const platform::SourceDirectory& dir, const fs::path& dir_path,
                       std::vector<Pattern>& out) {
    const std::string file_path =
        util::PathToUtf8(dir_path / util::PathFromUtf8(ignore_file_name_));
    logger::Debug("readPatternsRecursively: ", file_path);
    if (auto status = ReadIgnoreFile(dir, file_path, out); !status) return status;

    Result<std::vector<platform::DirectoryEntry>> listed = dir.ListDirectories();
    if (!listed) return Shown(listed.error());
    std::vector<platform::DirectoryEntry>& subdirs = *listed;
    std::erase_if(subdirs, [](const platform::DirectoryEntry& e) {
      return e.name == ".git" || IsHiddenName(e.name);
    });
    // Byte order: char_traits compares unsigned.
    std::sort(subdirs.begin(), subdirs.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });

    for (auto& entry : subdirs) {
      const fs::path sub_path = dir_path / util::PathFromUtf8(entry.name);
      // Opened only while it is still the directory listed, never through a link.
      Result<platform::SourceDirectory> sub =
          dir.OpenDirectory(entry.name, entry.info, util::PathToUtf8(sub_path));
      if (!sub) return Shown(sub.error());
      dir_.push_back(std::move(entry.name));
      auto status = ReadDirectory(*sub, sub_path, out);
      dir_.pop_back();
      if (!status) return status;
    }
    return Ok();
  }

 private:
  // The patterns of the ignore file of `dir`, named `file_path`. Only a regular file is read, a
  // link to one followed: a directory of that name adds nothing, and anything else (a device, a
  // FIFO, a socket) or a file past the size bound can't be taken as an ignore file.
  Status ReadIgnoreFile(const platform::SourceDirectory& dir, const std::string& file_path,
                        std::vector<Pattern>& out) {
    Result<std::optional<platform::NamedFile>> found = dir.OpenNamed(ignore_file_name_, file_path);
    if (!found) return Shown(found.error());
    if (!*found || (*found)->info.type == platform::EntryType::kDirectory) return Ok();
    if ((*found)->info.type != platform::EntryType::kRegular) {
      return Fail("open " + file_path + ": not a regular file");
    }
    const Error tooLarge("open " + file_path + ": larger than 1 MiB");
    if ((*found)->info.size > kMaxIgnoreFileSize) return tooLarge;
    platform::InputFile& file = *(*found)->file;
    // The bound holds for a file that grows meanwhile too.
    std::string text;
    char buffer[16384];
    for (;;) {
      Result<size_t> n = file.Read(buffer, sizeof buffer);
      if (!n) return Ok();  // a file that opens but can't be read adds nothing
      if (*n == 0) break;
      text.append(buffer, *n);
      if (text.size() > kMaxIgnoreFileSize) return tooLarge;
    }
    std::vector<Pattern> patterns = parsePatterns(text, dir_);
    out.insert(out.end(), std::make_move_iterator(patterns.begin()),
               std::make_move_iterator(patterns.end()));
    return Ok();
  }

  std::string ignore_file_name_;
  std::vector<std::string> dir_;  // elements of the directory being read, source directory first
};

}  // namespace

Result<std::vector<Pattern>> ReadPatterns(const std::string& source_dir,
                                          std::string_view ignore_file_name,
                                          std::string_view default_text) {
  Result<platform::SourceDirectory> root = OpenSourceDirectory(source_dir);
  if (!root) return root.error();

  const std::vector<std::string> root_dir{source_dir};
  std::vector<Pattern> patterns = parsePatterns(default_text, root_dir);

  // The source directory itself is read whatever its name: only directories below it can be
  // hidden from the walk.
  TreeReader reader(ignore_file_name, root_dir);
  std::vector<Pattern> nested;
  if (auto status = reader.ReadDirectory(*root, util::PathFromUtf8(source_dir), nested); !status) {
    return status.error();
  }
  patterns.insert(patterns.end(), std::make_move_iterator(nested.begin()),
                  std::make_move_iterator(nested.end()));
  return patterns;
}

}  // namespace vrex::gitignore
