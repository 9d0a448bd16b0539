#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "client/platform/fd_linux.h"
#include "client/platform/owner_files.h"
#include "client/platform/system_error.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {
namespace {

namespace fs = std::filesystem;

// Tries this many random names before a temporary file is given up.
constexpr int kTempNameTries = 100;

Error ErrnoError(std::string_view op, const fs::path& path, int err) {
  return PathErrorInSystemWords(op, path.string(), err);
}

Error NotRegular(const fs::path& path) {
  return Fail(path.string() + ": not a regular file").set_reason(ErrorReason::kNotRegularFile);
}

// Writes all of `content`, then closes `fd`.
Status WriteAllAndClose(Fd& fd, const fs::path& path, std::string_view content, bool sync) {
  if (int err = WriteAll(fd.get(), content); err != 0) return ErrnoError("write", path, err);
  if (sync && ::fsync(fd.get()) != 0) return ErrnoError("sync", path, errno);
  if (int err = fd.Close(); err != 0) return ErrnoError("close", path, err);
  return Ok();
}

// "<name>.new-<16 hexadecimal digits>": names only need to differ, the exclusive create settles
// a collision.
std::string TempName(const std::string& name) {
  unsigned long long random = 0;
  if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    static std::atomic<unsigned long long> counter{0};  // two threads may write owner files at once
    random = (static_cast<unsigned long long>(::getpid()) << 32) ^ ++counter;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", random);
  return name + ".new-" + hex;
}

std::chrono::system_clock::time_point ModifiedTime(const struct stat& st) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

Result<bool> CreateOwnerFileExclusive(const fs::path& path, std::string_view content) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) {
    if (errno == EEXIST) return false;
    return ErrnoError("open", path, errno);
  }
  if (Status written = WriteAllAndClose(fd, path, content, /*sync=*/false); !written) {
    ::unlink(path.c_str());
    return written.error();
  }
  return true;
}

Status WriteOwnerFile(const fs::path& path, std::string_view content) {
  // The temporary file and the rename go through one descriptor of the folder, so both names
  // are in the same folder whatever happens to its path meanwhile.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string name = path.filename().string();
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return ErrnoError("open", folder, errno);
  for (int i = 0; i < kTempNameTries; ++i) {
    const std::string temp = TempName(name);
    const fs::path temp_path = folder / temp;
    Fd fd(::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600));
    if (fd.get() < 0) {
      if (errno == EEXIST) continue;
      return ErrnoError("open", temp_path, errno);
    }
    Status written = WriteAllAndClose(fd, temp_path, content, /*sync=*/true);
    if (written && ::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
      written = ErrnoError("rename", path, errno);
    }
    if (!written) {
      ::unlinkat(dir.get(), temp.c_str(), 0);
      return written;
    }
    // The new name lasts once the folder is on disk too; a folder that can't be synced (some
    // file systems refuse) still has it.
    (void)::fsync(dir.get());
    return Ok();
  }
  return Error("no free temporary file name beside " + path.string());
}

Result<std::optional<SharedFile>> ReadSharedFile(const fs::path& path) {
  // Not following a link, and not waiting for a writer when it is a pipe.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<SharedFile>();
    if (errno == ELOOP || errno == ENXIO) return NotRegular(path);
    return ErrnoError("open", path, errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ErrnoError("stat", path, errno);
  if (!S_ISREG(st.st_mode)) return NotRegular(path);
  SharedFile file;
  file.modified = ModifiedTime(st);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoError("read", path, errno);
    }
    file.content.append(buffer, static_cast<size_t>(n));
  }
  return std::optional<SharedFile>(std::move(file));
}

Result<std::optional<FileIdentity>> LinkIdentity(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::optional<FileIdentity>();
    return ErrnoError("lstat", path, errno);
  }
  return std::optional<FileIdentity>(
      FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

}  // namespace vrex::platform
