#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "client/platform/replace_files.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {
namespace {

Error ErrnoError(const std::string& what, int err) {
  return Error(what + ": " + std::strerror(err), err);
}

// A descriptor closed on every path out.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now; a failing close may report a lost write.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return (rc != 0 && errno != EINTR) ? errno : 0;
  }

 private:
  int fd_;
};

Status WriteSynced(const std::filesystem::path& path, std::string_view content,
                   std::filesystem::perms mode) {
  const std::string name = path.string();
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.get() < 0) return ErrnoError("open " + name, errno);
  if (int err = WriteAll(fd.get(), content); err != 0) return ErrnoError("write " + name, err);
  if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) return ErrnoError("chmod " + name, errno);
  if (::fsync(fd.get()) != 0) return ErrnoError("sync " + name, errno);
  if (int err = fd.Close(); err != 0) return ErrnoError("close " + name, err);
  return Ok();
}

}  // namespace

Status WriteFileSynced(const std::filesystem::path& path, std::string_view content,
                       std::filesystem::perms mode) {
  Status written = WriteSynced(path, content, mode);
  if (!written) ::unlink(path.c_str());
  return written;
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return ErrnoError("rename " + from.string() + " " + to.string(), errno);
  }
  return Ok();
}

Status RemoveFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return ErrnoError("remove " + path.string(), errno);
  return Ok();
}

Status SyncDirectory(const std::filesystem::path& dir) {
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoError("open " + dir.string(), errno);
  if (::fsync(fd.get()) != 0) return ErrnoError("sync " + dir.string(), errno);
  return Ok();
}

}  // namespace vrex::platform
