#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "client/platform/source_files.h"

namespace vrex::platform {
namespace {

Error SystemError(std::string_view op, const std::string& path, int error) {
  return Error(std::string(op) + " " + path + ": " + std::strerror(error), error);
}

EntryInfo InfoOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return {EntryType::kRegular, static_cast<uint64_t>(st.st_size)};
  if (S_ISDIR(st.st_mode)) return {EntryType::kDirectory, 0};
  return {EntryType::kOther, 0};
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

Result<EntryInfo> Lstat(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return SystemError("lstat", path, errno);
  return InfoOf(st);
}

Result<std::vector<DirectoryEntry>> ListDirectory(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
  if (!dir) {
    int error = errno;
    ::close(fd);
    return SystemError("open", path, error);
  }
  std::vector<DirectoryEntry> entries;
  for (;;) {
    errno = 0;
    struct dirent* e = ::readdir(dir.get());
    if (e == nullptr) {
      if (errno != 0) return SystemError("readdirent", path, errno);
      break;
    }
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    DirectoryEntry entry{std::move(name), {}};
    // The listing tells most types; only a regular file's size needs a look at the file.
    if (e->d_type == DT_DIR) {
      entry.info.type = EntryType::kDirectory;
    } else if (e->d_type != DT_REG && e->d_type != DT_UNKNOWN) {
      entry.info.type = EntryType::kOther;
    } else {
      struct stat st;
      if (::fstatat(::dirfd(dir.get()), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return SystemError("lstat", path + "/" + entry.name, errno);
      }
      entry.info = InfoOf(st);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

Result<InputFile> InputFile::Open(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  return InputFile(fd, path);
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)) {
  other.handle_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    path_ = std::move(other.path_);
    other.handle_ = -1;
  }
  return *this;
}

InputFile::~InputFile() {
  Close();
}

void InputFile::Close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

Result<size_t> InputFile::Read(char* data, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_), data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return SystemError("read", path_, errno);
  }
}

}  // namespace vrex::platform
