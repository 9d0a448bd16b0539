#include "client/gitignore/read_patterns.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "client/logger/logger.h"
#include "client/platform/system_error.h"

namespace vrex::gitignore {

namespace fs = std::filesystem;

namespace {

// Paths are UTF-8 text on every platform, whatever the native encoding of file names.
fs::path ToPath(std::string_view utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string ToText(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// "open dir/.vrexignore: permission denied"
Error SystemError(std::string_view operation, const fs::path& path, const std::error_code& ec) {
  return Error(std::string(operation) + " " + ToText(path) + ": " + platform::SystemErrorText(ec),
               ec.value());
}

bool IsHiddenName(std::string_view name) {
  return name.size() > 1 && name.front() == '.';
}

class TreeReader {
 public:
  TreeReader(std::string_view ignore_file_name, std::vector<std::string> root_dir)
      : ignore_file_name_(ToPath(ignore_file_name)), dir_(std::move(root_dir)) {}

  // Appends the patterns of `dir_path` (whose elements are `dir_`) and of every directory below.
  Status ReadDirectory(const fs::path& dir_path, std::vector<Pattern>& out) {
    const fs::path file_path = dir_path / ignore_file_name_;
    logger::Debug("readPatternsRecursively: ", ToText(file_path));
    if (auto status = ReadIgnoreFile(file_path, out); !status) return status;

    std::vector<std::string> subdirs;
    std::error_code ec;
    fs::directory_iterator it(dir_path, ec);
    if (ec) return SystemError("open", dir_path, ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // The type comes from the directory listing where the file system gives it: no lstat of
      // every file of a large tree just to find its directories.
      const bool link = it->is_symlink(ec);
      if (ec) return SystemError("lstat", it->path(), ec);
      if (link) continue;
      const bool directory = it->is_directory(ec);  // not a link: the same as lstat
      if (ec) return SystemError("lstat", it->path(), ec);
      if (!directory) continue;
      std::string name = ToText(it->path().filename());
      if (name == ".git" || IsHiddenName(name)) continue;
      subdirs.push_back(std::move(name));
    }
    if (ec) return SystemError("readdir", dir_path, ec);
    std::sort(subdirs.begin(), subdirs.end());  // byte order: char_traits compares unsigned

    for (auto& name : subdirs) {
      const fs::path sub_path = dir_path / ToPath(name);
      dir_.push_back(std::move(name));
      auto status = ReadDirectory(sub_path, out);
      dir_.pop_back();
      if (!status) return status;
    }
    return Ok();
  }

 private:
  Status ReadIgnoreFile(const fs::path& file_path, std::vector<Pattern>& out) {
    std::error_code ec;
    // Tells a missing file from one that can't be opened.
    const fs::file_status status = fs::status(file_path, ec);
    if (ec == std::errc::no_such_file_or_directory) return Ok();
    if (ec) return SystemError("open", file_path, ec);
    // A directory of that name opens on Linux but can't be read, so it adds nothing; Windows
    // doesn't open it as a file at all.
    if (fs::is_directory(status)) return Ok();
    errno = 0;
    std::ifstream in(file_path, std::ios::binary);
    if (!in) {
      const int err = errno != 0 ? errno : EIO;
      return SystemError("open", file_path, std::error_code(err, std::generic_category()));
    }
    // istream::read turns a read error into badbit; the stream buffer itself would throw.
    std::string text;
    char buffer[16384];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, in.gcount());
    if (in.bad()) return Ok();  // a file that opens but can't be read adds nothing
    std::vector<Pattern> patterns = parsePatterns(text, dir_);
    out.insert(out.end(), std::make_move_iterator(patterns.begin()),
               std::make_move_iterator(patterns.end()));
    return Ok();
  }

  fs::path ignore_file_name_;
  std::vector<std::string> dir_;  // elements of the directory being read, source directory first
};

}  // namespace

bool isRegularDir(const fs::file_status& info) {
  return info.type() == fs::file_type::directory;
}

Result<std::vector<Pattern>> ReadPatterns(const std::string& source_dir,
                                          std::string_view ignore_file_name,
                                          std::string_view default_text) {
  const fs::path root = ToPath(source_dir);
  std::error_code ec;
  const fs::file_status info = fs::symlink_status(root, ec);
  if (ec) return SystemError("lstat", root, ec);
  if (!isRegularDir(info)) return Fail("invalid argument");

  const std::vector<std::string> root_dir{source_dir};
  std::vector<Pattern> patterns = parsePatterns(default_text, root_dir);

  // The source directory itself is read whatever its name: only directories below it can be
  // hidden from the walk.
  TreeReader reader(ignore_file_name, root_dir);
  std::vector<Pattern> nested;
  if (auto status = reader.ReadDirectory(root, nested); !status) return status.error();
  patterns.insert(patterns.end(), std::make_move_iterator(nested.begin()),
                  std::make_move_iterator(nested.end()));
  return patterns;
}

}  // namespace vrex::gitignore
