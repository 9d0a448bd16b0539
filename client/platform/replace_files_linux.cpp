/*
 * Creates, renames, links and removes files through Linux system calls and turns a failed call
 * into an error that carries its errno. CreateFileSynced takes a new file through open, write,
 * mode, fsync and close, and unlinks it again when a step after the open fails. That flushes the
 * file but not the directory entry naming it, so a caller that needs a creation, rename or link to
 * survive a crash calls SyncDirectory on the parent directory afterwards.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "client/platform/replace_files.h"
#include "client/platform/system_error.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {
namespace {

Error ErrnoError(const std::string& what, int err) {
  return Error(what + ": " + SystemMessage(err), err);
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
    // Cleared even after a failed close, so the destructor can't close a number that may by then
    // belong to another file.
    fd_ = -1;
    // Linux has released the descriptor even when close reports EINTR, so that counts as closed
    // and must not be retried.
    return (rc != 0 && errno != EINTR) ? errno : 0;
  }

 private:
  int fd_;
};

// Writes the new file `fd` names and flushes it; removing it on failure is the caller's.
Status WriteSynced(int fd, const std::string& name, std::string_view content,
                   std::filesystem::perms mode) {
  if (int err = WriteAll(fd, content); err != 0) return ErrnoError("write " + name, err);
  // fchmod ignores the umask: 0755 stays 0755 even under umask 077. It comes before fsync so the
  // flush covers the mode too.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) return ErrnoError("chmod " + name, errno);
  if (::fsync(fd) != 0) return ErrnoError("sync " + name, errno);
  return Ok();
}

}  // namespace

Result<bool> CreateFileSynced(const std::filesystem::path& path, std::string_view content,
                              std::filesystem::perms mode) {
  const std::string name = path.string();
  // O_EXCL: a name that exists, even as a link to elsewhere, is never opened.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    // An existing name is an answer, not an error: false means nothing was written or removed.
    if (errno == EEXIST) return false;
    return ErrnoError("open " + name, errno);
  }
  Status written = WriteSynced(fd.get(), name, content, mode);
  if (written) {
    if (int err = fd.Close(); err != 0) written = ErrnoError("close " + name, err);
  }
  if (!written) {
    ::unlink(path.c_str());
    return written.error();
  }
  return true;
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Replaces an existing `to` in one step; fails with EXDEV across file systems.
  if (::rename(from.c_str(), to.c_str()) != 0) {
    return ErrnoError("rename " + from.string() + " " + to.string(), errno);
  }
  return Ok();
}

Status LinkFile(const std::filesystem::path& existing, const std::filesystem::path& link) {
  if (::link(existing.c_str(), link.c_str()) != 0) {
    return ErrnoError("link " + existing.string() + " " + link.string(), errno);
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
