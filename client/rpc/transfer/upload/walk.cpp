/*
 * Walks a tree through open directories rather than by full paths. filepathWalk cleans the root
 * and runs a Walker, which finds the root through its parent and then lists, sorts and descends,
 * calling the callback on the way. Each FileInfo shares ownership of the directory that held the
 * entry, so OpenWalkedFile can later open the file relative to it, even when the walk has moved
 * on. A directory therefore stays open for as long as such information is kept.
 */
#include "client/rpc/transfer/upload/walk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/platform/source_files.h"
#include "client/util/clean_path.h"

namespace vrex::rpc::transfer {
namespace fs = std::filesystem;

namespace {

fs::file_type TypeOf(platform::EntryType type) {
  switch (type) {
    case platform::EntryType::kRegular:
      return fs::file_type::regular;
    case platform::EntryType::kDirectory:
      return fs::file_type::directory;
    case platform::EntryType::kOther:
      break;
  }
  return fs::file_type::unknown;
}

// `name` in `dir`, as the walk gives the paths of entries.
std::string Join(const std::string& dir, const std::string& name) {
  std::string out = dir;
  // A root such as "/" already ends in the separator and gets no second one.
  if (out.empty() || out.back() != kPathSeparator) out.push_back(kPathSeparator);
  out.append(name);
  return out;
}

class Walker {
 public:
  // fn is kept by reference, so the walker must not outlive the callback; filepathWalk runs it
  // within one expression.
  Walker(std::string root, bool includeDirectory, const walkFunc& fn)
      : root_(std::move(root)), include_directory_(includeDirectory), fn_(fn) {
    prefix_ = root_;
    if (prefix_.empty() || prefix_.back() != kPathSeparator) prefix_.push_back(kPathSeparator);
  }

  Status Run() {
    // The root is looked up in its parent, which is opened by its name (the user chose it);
    // from the root down nothing is followed.
    const auto [parentPath, base] = util::SplitParent(root_, kPathSeparator);
    Result<platform::SourceDirectory> parent = platform::SourceDirectory::Open(parentPath);
    if (!parent) {
      // What looking the root up would have said: "lstat <root>: <reason>".
      const std::string& message = parent.error().message();
      // The opening failed on the parent, so the text names the parent; that part is cut off to
      // leave the bare reason, which is put behind the root's own name.
      const std::string opening = "open " + parentPath + ": ";
      const std::string reason =
          message.starts_with(opening) ? message.substr(opening.size()) : message;
      return SystemFail("lstat " + root_ + ": " + reason, parent.error().system_error());
    }
    auto parentDir = std::make_shared<const platform::SourceDirectory>(std::move(*parent));
    Result<platform::EntryInfo> root = parentDir->Stat(base, root_);
    if (!root) return root.error();
    // Stays ok when the root is neither a directory nor a regular file: nothing is visited.
    WalkStep s = Ok();
    if (root->type == platform::EntryType::kDirectory) {
      Result<platform::SourceDirectory> dir = parentDir->OpenDirectory(base, *root, root_);
      if (!dir) return dir.error();
      // The parent was needed only to open the root and is let go before the descent.
      parentDir.reset();
      s = Directory(std::make_shared<const platform::SourceDirectory>(std::move(*dir)));
    } else if (root->type == platform::EntryType::kRegular) {
      FileInfo info{.name = base,
                    .size = root->size,
                    .type = fs::file_type::regular,
                    .dir = std::move(parentDir),
                    .id = root->id};
      s = fn_(root_, Relative(root_), info);
    }
    // At the root there is nothing left to skip, so both answers end well.
    if (s.skips_dir() || s.stops()) return Ok();
    return s.status();
  }

 private:
  // With the root "/data" the prefix is "/data/" and "/data/a/b" gives "a/b". A root that is
  // itself a file does not begin with the prefix and comes back whole.
  std::string Relative(const std::string& path) const {
    if (path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0) {
      return path.substr(prefix_.size());
    }
    return path;
  }

  // The entries of `dir`, by name. A SkipDir answer for a file ends this directory only; a Stop
  // answer or an error ends the whole walk and comes back as it was given.
  WalkStep Directory(const std::shared_ptr<const platform::SourceDirectory>& dir) {
    Result<std::vector<platform::DirectoryEntry>> listed = dir->List();
    if (!listed) return Status(listed.error());
    std::vector<platform::DirectoryEntry>& entries = *listed;
    // The order is by name within one directory, not by whole path: the directory "a" comes before
    // "a.txt", so "a/x" is visited first although "a.txt" sorts before "a/x" as text.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });

    for (platform::DirectoryEntry& entry : entries) {
      const std::string path = Join(dir->path(), entry.name);
      if (entry.info.type == platform::EntryType::kDirectory) {
        if (include_directory_) {
          FileInfo info{.name = entry.name,
                        .type = fs::file_type::directory,
                        .is_dir = true,
                        .dir = dir,
                        .id = entry.info.id};
          WalkStep s = fn_(path, Relative(path), info);
          if (s.skips_dir()) continue;
          if (s.stops() || !s.status()) return s;
        }
        Result<platform::SourceDirectory> sub = dir->OpenDirectory(entry.name, entry.info, path);
        if (!sub) return Status(sub.error());
        WalkStep s = Directory(std::make_shared<const platform::SourceDirectory>(std::move(*sub)));
        // A SkipDir from a file below has already become Ok there, so this directory goes on.
        if (s.stops() || !s.status()) return s;
      } else if (entry.info.type == platform::EntryType::kRegular) {
        // The name is moved out here; path was built from it before.
        FileInfo info{.name = std::move(entry.name),
                      .size = entry.info.size,
                      .type = TypeOf(entry.info.type),
                      .dir = dir,
                      .id = entry.info.id};
        WalkStep s = fn_(path, Relative(path), info);
        if (s.skips_dir()) return Ok();
        if (s.stops() || !s.status()) return s;
      }
    }
    return Ok();
  }

  std::string root_;
  std::string prefix_;
  bool include_directory_;
  const walkFunc& fn_;
};

}  // namespace

Status filepathWalk(const std::string& root, bool includeDirectory, const walkFunc& fn) {
  return Walker(util::CleanPath(root), includeDirectory, fn).Run();
}

Error NoLongerWalked(const std::string& root, const std::string& relPath) {
  const std::string cleaned = util::CleanPath(root);
  return platform::NoLongerListed(cleaned, relPath, Join(cleaned, relPath));
}

Result<platform::InputFile> OpenWalkedFile(const std::string& path, const FileInfo& info) {
  if (info.dir == nullptr) return platform::InputFile::Open(path);
  return info.dir->OpenFile(info.name, {platform::EntryType::kRegular, info.size, info.id}, path);
}

}  // namespace vrex::rpc::transfer
