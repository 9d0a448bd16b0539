/*
 * Creates, writes, reads and identifies files through plain descriptors, turning a failed call
 * into an error that names the operation and the path. Both writers hand their open descriptor to
 * WriteAllAndClose, which closes it whether or not the write succeeds, so neither may close it
 * again. For the two lookups a missing file is an empty result, not an error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "client/platform/owner_files.h"
#include "client/platform/system_error.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {
namespace {

Error ErrnoError(const std::string& op, const std::filesystem::path& path, int err) {
  return Error(op + " " + path.string() + ": " + SystemMessage(err), err);
}

// Writes all of `content`, then closes `fd` (a close failure counts: it may report a lost write).
Status WriteAllAndClose(int fd, const std::filesystem::path& path, std::string_view content) {
  // The error comes back as a value, so the close below can't overwrite it.
  if (int err = WriteAll(fd, content); err != 0) {
    ::close(fd);
    return ErrnoError("write", path, err);
  }
  // Linux frees the descriptor even when close is interrupted, so EINTR isn't retried: the number
  // may already belong to a file another thread opened.
  if (::close(fd) != 0 && errno != EINTR) return ErrnoError("close", path, errno);
  return Ok();
}

}  // namespace

Result<bool> CreateOwnerFileExclusive(const std::filesystem::path& path, std::string_view content) {
  // O_EXCL makes the check and the creation one step: of two processes racing for the name, just
  // one gets true.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return ErrnoError("open", path, errno);
  }
  if (Status written = WriteAllAndClose(fd, path, content); !written) {
    ::unlink(path.c_str());
    return written.error();
  }
  return true;
}

Status WriteOwnerFile(const std::filesystem::path& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return ErrnoError("open", path, errno);
  return WriteAllAndClose(fd, path, content);
}

Result<std::optional<std::string>> ReadSharedFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return ErrnoError("open", path, errno);
  }
  std::string content;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may change errno.
      const int err = errno;
      ::close(fd);
      return ErrnoError("read", path, err);
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>(std::move(content));
}

Result<std::optional<FileIdentity>> LinkIdentity(const std::filesystem::path& path) {
  struct stat st {};
  // Unlike stat, lstat gives a symbolic link's own inode; hard links to one file compare equal.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<FileIdentity>();
    return ErrnoError("lstat", path, errno);
  }
  return std::optional<FileIdentity>(
      FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

}  // namespace vrex::platform
