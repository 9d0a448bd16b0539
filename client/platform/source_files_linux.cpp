/*
 * Opens, lists and reads files and directories through descriptors, so that later steps work on
 * what was opened and not on what a path names by then. A directory opened by path lists its
 * entries with type, size and identity. Those entries are then opened by name relative to its
 * descriptor, and OpenDirectory compares the identity with the listed one, while OpenFile hands
 * the listed entry on to Checked. Paths passed beside a name serve the messages only.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "client/platform/source_files.h"
#include "client/platform/source_files_internal.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

using source_files_system::Changed;
using source_files_system::Removed;

namespace {

// An inode number is unique only within its device, so both make up the identity.
FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Only regular files carry a size. Links, pipes, sockets and devices become kOther with an empty
// identity.
EntryInfo InfoOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    return {EntryType::kRegular, static_cast<uint64_t>(st.st_size), IdOf(st)};
  }
  if (S_ISDIR(st.st_mode)) return {EntryType::kDirectory, 0, IdOf(st)};
  return {EntryType::kOther, 0, {}};
}

void CloseFd(int fd) {
  if (fd >= 0) ::close(fd);
}

// Both times keep their nanoseconds, so two writes within one second can still differ. The change
// time also moves when the contents stay but the metadata changes.
InputFile::State StateOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

}  // namespace

Result<source_files_system::Examined> source_files_system::Examine(const SourceHandle& handle,
                                                                   const std::string& path) {
  struct stat st;
  // Asks the descriptor, not the path: a file renamed over `path` after the open is not what gets
  // described here.
  if (::fstat(static_cast<int>(handle.get()), &st) != 0)
    return PathErrorInSystemWords("fstat", path, errno);
  return Examined{InfoOf(st), StateOf(st)};
}

void SourceHandle::Close() {
  CloseFd(static_cast<int>(value_));
  // With -1 stored, a second Close does nothing; otherwise it could close a descriptor the system
  // has since given to someone else.
  value_ = -1;
}

// InputFile

Result<InputFile> InputFile::Open(const std::string& path) {
  // Non-blocking: a FIFO put in a file's place must not hold the open up.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // O_NOFOLLOW gives ELOOP for a symbolic link as the last part of the path; ENXIO comes from a
    // socket, for instance.
    if (errno == ELOOP || errno == ENXIO) return Changed(path, "not a regular file");
    return PathErrorInSystemWords("open", path, errno);
  }
  return Checked(SourceHandle(fd), path, nullptr);
}

// May return fewer bytes than asked for; 0 for a nonzero `size` means the end of the file. A read
// interrupted by a signal before it got any data is repeated.
Result<size_t> InputFile::Read(char* data, size_t size) {
  for (;;) {
    ssize_t n = ::read(static_cast<int>(handle_.get()), data, size);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return PathErrorInSystemWords("read", path_, errno);
  }
}

// SourceDirectory

Result<SourceDirectory> SourceDirectory::Open(const std::string& path) {
  // No O_NOFOLLOW here, unlike in OpenDirectory: the starting path may itself be a link to a
  // directory.
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return PathErrorInSystemWords("open", path, errno);
  SourceHandle handle(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return PathErrorInSystemWords("open", path, errno);
  return SourceDirectory(std::move(handle), path, IdOf(st));
}

// Looks `name` up from the open directory and does not follow a link, so a link to a directory is
// reported as kOther.
Result<EntryInfo> SourceDirectory::Stat(const std::string& name, const std::string& path) const {
  struct stat st;
  if (::fstatat(static_cast<int>(handle_.get()), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return PathErrorInSystemWords("lstat", path, errno);
  }
  return InfoOf(st);
}

namespace {

// The entries of the directory open as `fd` (named `path` in messages), without "." and "..";
// with `directories_only`, the directories alone.
Result<std::vector<DirectoryEntry>> ListEntries(int fd, const std::string& path,
                                                bool directories_only) {
  // The read position belongs to the open descriptor, and an earlier listing leaves it at the end.
  // Without the rewind a second List or ListDirectories would come back empty.
  if (::lseek(fd, 0, SEEK_SET) != 0) return PathErrorInSystemWords("readdirent", path, errno);
  std::vector<DirectoryEntry> entries;
  std::vector<char> buffer(32768);
  for (;;) {
    // Each call fills the buffer with as many whole records as fit; 0 means that the directory is
    // at its end.
    ssize_t n = ::getdents64(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathErrorInSystemWords("readdirent", path, errno);
    }
    if (n == 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buffer.data() + at);
      // Records vary in length. The step is taken before any `continue` below, so a skipped entry
      // can't hold the loop in place.
      at += e->d_reclen;
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      // Some file systems don't report a type and give DT_UNKNOWN. Such an entry counts as a
      // possible directory until fstatat below settles it.
      const bool maybe_directory = e->d_type == DT_DIR || e->d_type == DT_UNKNOWN;
      if (directories_only && !maybe_directory) continue;
      DirectoryEntry entry{std::move(name), {}};
      // The listing tells links, devices and pipes apart; a file's size and a file's or a
      // directory's identity need a look at it.
      if (e->d_type != DT_REG && !maybe_directory) {
        entry.info.type = EntryType::kOther;
      } else {
        struct stat st;
        // An entry that disappears after it was read from the listing fails the whole listing with
        // an lstat error.
        if (::fstatat(fd, entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
          return PathErrorInSystemWords("lstat", path + "/" + entry.name, errno);
        }
        entry.info = InfoOf(st);
      }
      // Drops what was DT_UNKNOWN and turned out to be something else than a directory.
      if (directories_only && entry.info.type != EntryType::kDirectory) continue;
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace

Result<std::vector<DirectoryEntry>> SourceDirectory::List() const {
  return ListEntries(static_cast<int>(handle_.get()), path_, false);
}

Result<std::vector<DirectoryEntry>> SourceDirectory::ListDirectories() const {
  return ListEntries(static_cast<int>(handle_.get()), path_, true);
}

// `listed` is the entry as List, ListDirectories or Stat returned it; its identity must still
// match.
Result<SourceDirectory> SourceDirectory::OpenDirectory(const std::string& name,
                                                       const EntryInfo& listed,
                                                       const std::string& path) const {
  int fd = ::openat(static_cast<int>(handle_.get()), name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Something other than a directory now has the name: a link or a file, for example.
    if (errno == ELOOP || errno == ENOTDIR) return Changed(path, "not a directory");
    return PathErrorInSystemWords("open", path, errno);
  }
  SourceHandle handle(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return PathErrorInSystemWords("open", path, errno);
  // O_DIRECTORY has settled the type, but another directory may have been moved to this name. Its
  // inode differs, and the open fails instead of reading the wrong tree.
  if (IdOf(st) != listed.id) return Changed(path, "replaced by another file");
  return SourceDirectory(std::move(handle), path, IdOf(st));
}

Result<InputFile> SourceDirectory::OpenFile(const std::string& name, const EntryInfo& listed,
                                            const std::string& path) const {
  // Non-blocking: a FIFO put in the file's place must not hold the open up.
  int fd = ::openat(static_cast<int>(handle_.get()), name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENXIO) return Changed(path, "not a regular file");
    // The name was there when listed, so its absence gets the message for a removed file, not a
    // plain open error.
    if (errno == ENOENT) return Removed(path);
    return PathErrorInSystemWords("open", path, errno);
  }
  return InputFile::Checked(SourceHandle(fd), path, &listed);
}

// Follows links, unlike OpenFile. An empty optional means that the name doesn't exist, which
// includes a link whose target is gone; a default NamedFile means that it exists but can't be
// opened as a file.
Result<std::optional<NamedFile>> SourceDirectory::OpenNamed(const std::string& name,
                                                            const std::string& path) const {
  // Non-blocking: a FIFO is not waited for; no controlling terminal from a terminal device.
  int fd = ::openat(static_cast<int>(handle_.get()), name.c_str(),
                    O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<NamedFile>();
    // A socket, or a device without its driver: nothing that opens as a file.
    if (errno == ENXIO) return std::optional<NamedFile>(NamedFile{});
    return PathErrorInSystemWords("open", path, errno);
  }
  return Named(SourceHandle(fd), path);
}

// How many more descriptors the process may open under its soft limit; no value when there is no
// limit or it can't be read. With a limit of 1024 and descriptors 0, 1 and 2 open, /proc lists
// four with the listing's own, `open` becomes 3 and the result is 1021.
std::optional<uint64_t> OpenFilesLeft() {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  // Those open now, the listing's own descriptor left out; without /proc, the standard three.
  uint64_t open = 3;
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    open = 0;
    while (const struct dirent* e = ::readdir(fds)) {
      if (e->d_name[0] != '.') ++open;
    }
    ::closedir(fds);
    if (open > 0) --open;
  }
  const uint64_t most = static_cast<uint64_t>(limit.rlim_cur);
  // The limit can be lowered below what is already open. With a limit of 64 and 70 open, the
  // unsigned subtraction would wrap to a huge number, so the answer is 0.
  return most > open ? most - open : 0;
}

}  // namespace vrex::platform
