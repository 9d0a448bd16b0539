#include "client/rpc/transfer/walk.h"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "client/util/clean_path.h"

namespace vrex::rpc::transfer {
namespace fs = std::filesystem;

namespace {

constexpr int kSkipDirCode = -2001;
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

Error SystemError(std::string_view op, const std::string& path, const std::error_code& ec) {
  return Error(std::string(op) + " " + path + ": " + ec.message(), ec.value());
}

// Paths are UTF-8 text here; the path type holds them in the system's form.
fs::path PathOf(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string TextOf(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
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
    if (prefix_.empty() || prefix_.back() != kSeparator) prefix_.push_back(kSeparator);
  }

  Status Run() {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(PathOf(root_), ec);
    if (ec) return SystemError("lstat", root_, ec);
    FileInfo info{.name = NameOf(root_), .type = status.type()};
    if (status.type() == fs::file_type::directory) {
      info.is_dir = true;
      Status s = Directory(root_);
      if (!s && IsSkipDir(s.error())) return Ok();
      return s;
    }
    if (status.type() == fs::file_type::regular) {
      info.size = fs::file_size(PathOf(root_), ec);
      if (ec) return SystemError("lstat", root_, ec);
      Status s = fn_(root_, Relative(root_), info);
      if (!s && IsSkipDir(s.error())) return Ok();
      return s;
    }
    return Ok();
  }

 private:
  std::string Relative(const std::string& path) const {
    if (path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0) {
      return path.substr(prefix_.size());
    }
    return path;
  }

  std::string Join(const std::string& dir, const std::string& name) const {
    std::string out = dir;
    if (out.empty() || out.back() != kSeparator) out.push_back(kSeparator);
    out.append(name);
    return out;
  }

  // The entries of `dir`, by name. A SkipDir error from a file ends this directory only.
  Status Directory(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator it(PathOf(dir), ec);
    if (ec) return SystemError("open", dir, ec);
    struct Entry {
      std::string name;
      fs::file_type type;
    };
    std::vector<Entry> entries;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
      if (ec) return SystemError("readdirent", dir, ec);
      // The type as the directory listing gives it, when it does: no extra system call.
      fs::file_type type = it->symlink_status(ec).type();
      if (ec) return SystemError("lstat", TextOf(it->path()), ec);
      entries.push_back({TextOf(it->path().filename()), type});
    }
    if (ec) return SystemError("readdirent", dir, ec);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });

    for (const Entry& entry : entries) {
      const std::string path = Join(dir, entry.name);
      FileInfo info{.name = entry.name, .type = entry.type};
      if (entry.type == fs::file_type::directory) {
        info.is_dir = true;
        if (include_directory_) {
          Status s = fn_(path, Relative(path), info);
          if (!s) {
            if (IsSkipDir(s.error())) continue;
            return s;
          }
        }
        Status s = Directory(path);
        if (!s) return s;
      } else if (entry.type == fs::file_type::regular) {
        info.size = fs::file_size(PathOf(path), ec);
        if (ec) return SystemError("lstat", path, ec);
        Status s = fn_(path, Relative(path), info);
        if (!s) {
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
