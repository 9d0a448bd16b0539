/*
 * Walks a directory tree depth first and calls a callback for each regular file and, if asked, for
 * each directory before its contents. filepathWalk cleans the root path and gives it to a Walker,
 * whose Run handles a root that is a file and leaves a directory to the recursive Directory. The
 * Status the callback returns steers the walk: success goes on, SkipDir prunes, and another error
 * passes up through the levels to the caller.
 */
#include "client/rpc/transfer/walk.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/platform/source_files.h"
#include "client/util/clean_path.h"

namespace vrex::rpc::transfer {
namespace fs = std::filesystem;

namespace {

// A skip request travels as an ordinary Error and is told from a real failure by this code alone,
// so a callback must not use the number for anything else.
constexpr int kSkipDirCode = -2001;
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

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

std::string NameOf(const std::string& path) {
  size_t slash = path.find_last_of(kSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Walker {
 public:
  Walker(std::string root, bool includeDirectory, const walkFunc& fn)
      : root_(std::move(root)), include_directory_(includeDirectory), fn_(fn) {
    prefix_ = root_;
    // The closing separator keeps a sibling such as "/t/ab" from counting as inside "/t/a". A root
    // of "/" already ends with one and gets no second.
    if (prefix_.empty() || prefix_.back() != kSeparator) prefix_.push_back(kSeparator);
  }

  Status Run() {
    Result<platform::EntryInfo> root = platform::Lstat(root_);
    if (!root) return root.error();
    Status s = Ok();
    if (root->type == platform::EntryType::kDirectory) {
      s = Directory(root_);
    } else if (root->type == platform::EntryType::kRegular) {
      FileInfo info{.name = NameOf(root_), .size = root->size, .type = fs::file_type::regular};
      s = fn_(root_, Relative(root_), info);
    }
    // Directory() uses up the skip answers of its entries, so this one can only come from a root
    // that is a file; it counts as success.
    if (!s && IsSkipDir(s.error())) return Ok();
    return s;
  }

 private:
  std::string Relative(const std::string& path) const {
    if (path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0) {
      return path.substr(prefix_.size());
    }
    // A root that is a file is shorter than the prefix, so its relative path is its whole path.
    return path;
  }

  std::string Join(const std::string& dir, const std::string& name) const {
    std::string out = dir;
    if (out.empty() || out.back() != kSeparator) out.push_back(kSeparator);
    out.append(name);
    return out;
  }

  // The entries of `dir`, by name. A SkipDir answer for a file ends this directory only.
  Status Directory(const std::string& dir) {
    Result<std::vector<platform::DirectoryEntry>> listed = platform::ListDirectory(dir);
    if (!listed) return listed.error();
    std::vector<platform::DirectoryEntry>& entries = *listed;
    // Bare names are compared, not whole paths: "a" and its contents come before "a.txt", although
    // '/' sorts after '.'.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });

    for (platform::DirectoryEntry& entry : entries) {
      const std::string path = Join(dir, entry.name);
      // Entries that are neither directories nor regular files match no branch and are passed over
      // without a call.
      if (entry.info.type == platform::EntryType::kDirectory) {
        if (include_directory_) {
          FileInfo info{.name = entry.name, .type = fs::file_type::directory, .is_dir = true};
          Status s = fn_(path, Relative(path), info);
          if (!s) {
            if (IsSkipDir(s.error())) continue;
            return s;
          }
        }
        Status s = Directory(path);
        if (!s) return s;
      } else if (entry.info.type == platform::EntryType::kRegular) {
        FileInfo info{.name = std::move(entry.name),
                      .size = entry.info.size,
                      .type = TypeOf(entry.info.type)};
        Status s = fn_(path, Relative(path), info);
        if (!s) {
          // With files 1, 2 and 3 in "a", a skip for "a/2" leaves out "a/3"; the parent sees
          // success and goes on after "a".
          if (IsSkipDir(s.error())) return Ok();
          return s;
        }
      }
    }
    return Ok();
  }

  std::string root_;
  std::string prefix_;
  bool include_directory_;
  // Held by reference, so the callback must outlive the Walker; filepathWalk runs a temporary one
  // within a single call.
  const walkFunc& fn_;
};

}  // namespace

Error SkipDir() {
  return Error("skip this directory", kSkipDirCode);
}

bool IsSkipDir(const Error& error) {
  return error.code() == kSkipDirCode;
}

Status filepathWalk(const std::string& root, bool includeDirectory, const walkFunc& fn) {
  return Walker(util::CleanPath(root), includeDirectory, fn).Run();
}

}  // namespace vrex::rpc::transfer
