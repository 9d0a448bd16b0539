// Linux side: every name is opened with openat relative to its parent's descriptor and
// O_NOFOLLOW, so a symbolic link anywhere below the chosen directory stops the write. A file is
// written without a name (O_TMPFILE) where the file system can, and linked under its name when
// whole: cheaper than a rename, and nothing is left behind whatever ends the process. Elsewhere,
// and to replace a file, it has a temporary name and is renamed into place.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <unordered_set>

#include "client/platform/output_tree.h"

#include "client/platform/direct_writes_linux.h"
#include "client/platform/exit_cleanup.h"
#include "client/platform/fd_linux.h"
#include "client/platform/output_tree_internal.h"
#include "client/platform/system_error.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {

using output_tree_system::PlainName;

struct DirectoryHandle::Impl {
  int fd = -1;
  // Made empty by MakeDirectoriesBelow: a name in it can only be taken by another process
  // meanwhile, which the final link or rename refuses as well.
  bool made = false;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

struct OutputFile::Impl {
  int fd = -1;
  std::string shown;
  std::unique_ptr<DirectWrites> direct;  // set for a large file written past the cache
  bool synced = false;                   // written past the cache: synced before the rename
  std::shared_ptr<const DirectoryHandle::Impl> directory;  // open while the file needs it
  int dir = -1;                                            // its descriptor
  std::string name;
  bool unnamed = false;   // made with O_TMPFILE: no name until linked
  std::string temporary;  // a name of the file's own until it has `name`; empty otherwise
  bool replace = false;
  WrittenFiles::Impl* written = nullptr;  // with `replace`: the download's files, or none
  RemovedAtExit at_exit;                  // the temporary name, while there is one
  ~Impl();
};

struct WrittenFiles::Impl {
  struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
  };
  struct Hash {
    size_t operator()(const Identity& id) const {
      return std::hash<uint64_t>{}(static_cast<uint64_t>(id.inode) * 31 + id.device);
    }
  };
  // Held from the look at a name to the rename over it, so that no other file of the download
  // takes the name in between.
  std::mutex mutex;
  std::unordered_set<Identity, Hash> files;  // under `mutex`
};

WrittenFiles::WrittenFiles() : impl_(std::make_unique<Impl>()) {}
WrittenFiles::~WrittenFiles() = default;

namespace {

// "<op> <shown>: <reason>", a link in the way said as what it means here rather than as the
// system's "too many levels".
Error TreeError(std::string_view op, std::string_view shown, int err) {
  if (err == ELOOP) {
    return SystemFail(
        std::string(op) + " " + std::string(shown) + ": is a symbolic link, not followed", err);
  }
  return platform::PathError(op, shown, err);
}

// ".<name>.vrex-partial-<random>", hidden. It is only ever made new, so a name that exists, a
// file of the download's own included, is passed over. Long names are cut so the whole stays a
// valid name.
std::string TemporaryName(const std::string& name, std::mt19937_64& random) {
  constexpr size_t kMaxName = 255;
  constexpr std::string_view kMark = ".vrex-partial-";
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(random()));
  size_t keep = std::min(name.size(), kMaxName - 1 - kMark.size() - 16);
  // Not inside a UTF-8 character.
  while (keep > 0 && keep < name.size() &&
         (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) {
    --keep;
  }
  return "." + name.substr(0, keep) + std::string(kMark) + tag;
}

// Whether files made without a name can be linked: by the descriptor itself (AT_EMPTY_PATH,
// which kernels since 6.10 allow the file's own opener, older ones only a privileged process),
// else through /proc/self/fd, which needs no privilege.
bool UnnamedFilesLinkable() {
  static const bool linkable = ::access("/proc/self/fd", X_OK) == 0;
  return linkable;
}

// Gives the unnamed file `fd` the name `to` in `dir`, which must be free. 0 or the errno.
int LinkUnnamed(int fd, int dir, const char* to) {
  // The descriptor first: a link through /proc costs a path lookup in procfs for every file,
  // about a third of what the unnamed file adds to a download of many small files.
  static std::atomic<bool> byDescriptor{true};
  if (byDescriptor.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", dir, to, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return errno;
    byDescriptor.store(false, std::memory_order_relaxed);  // an older kernel, not privileged
  }
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return ::linkat(AT_FDCWD, path, dir, to, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Gives the temporary file `from` the name `to`, which must be free: atomically where the file
// system can refuse an existing name itself, otherwise as a second link and the first removed.
int RenameNoReplace(int dir, const char* from, const char* to) {
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::linkat(dir, from, dir, to, 0) != 0) return errno;
  (void)::unlinkat(dir, from, 0);
  return 0;
}

int OpenDirectoryAt(int parent, const char* name) {
  int fd;
  do {
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOTDIR) {
    // O_DIRECTORY reports a link as no directory; say what it is.
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      errno = ELOOP;
    } else {
      errno = ENOTDIR;
    }
  }
  return fd;
}

}  // namespace

DirectoryHandle::DirectoryHandle() = default;
DirectoryHandle::~DirectoryHandle() = default;
DirectoryHandle::DirectoryHandle(DirectoryHandle&&) noexcept = default;
DirectoryHandle& DirectoryHandle::operator=(DirectoryHandle&&) noexcept = default;
DirectoryHandle::DirectoryHandle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::OutputFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<DirectoryHandle> OpenDirectory(const std::filesystem::path& path) {
  auto impl = std::make_unique<DirectoryHandle::Impl>();
  do {
    impl->fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (impl->fd < 0 && errno == EINTR);
  if (impl->fd < 0) return TreeError("open", path.string(), errno);
  return DirectoryHandle(std::move(impl));
}

Result<DirectoryHandle> MakeDirectoriesBelow(const DirectoryHandle& root,
                                             std::span<const std::string> components,
                                             const std::filesystem::path& shown) {
  if (!root.valid()) return TreeError("mkdir", shown.string(), EBADF);
  for (const std::string& name : components) {
    if (!PlainName(name)) return TreeError("mkdir", shown.string(), EINVAL);
  }
  int parent = root.impl()->fd;
  auto current = std::make_unique<DirectoryHandle::Impl>();
  for (const std::string& name : components) {
    bool made = false;
    int fd = OpenDirectoryAt(parent, name.c_str());
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(parent, name.c_str(), 0755) == 0) {
        made = true;
      } else if (errno != EEXIST) {
        return TreeError("mkdir", shown.string(), errno);
      }
      fd = OpenDirectoryAt(parent, name.c_str());
    }
    if (fd < 0) return TreeError("mkdir", shown.string(), errno);
    auto next = std::make_unique<DirectoryHandle::Impl>();
    next->fd = fd;
    next->made = made;
    current = std::move(next);
    parent = current->fd;
  }
  if (current->fd < 0) {
    // No components: a second handle of the root itself.
    current->fd = ::fcntl(root.impl()->fd, F_DUPFD_CLOEXEC, 0);
    if (current->fd < 0) return TreeError("mkdir", shown.string(), errno);
  }
  return DirectoryHandle(std::move(current));
}

namespace {

// Whether a file found at `name` in `dir` (`st`) may be replaced: a regular file the process
// could write into. Replacing one it could not write would get round the file's permissions.
Status Replaceable(int dir, const std::string& name, const struct stat& st, std::string_view op,
                   std::string_view shown) {
  if (S_ISLNK(st.st_mode)) return TreeError(op, std::string(shown), ELOOP);
  if (!S_ISREG(st.st_mode)) {
    return Error(std::string(op) + " " + std::string(shown) + ": not a regular file");
  }
  // No flags: the kernel's own check (access lists included) on every kernel, where asking it
  // not to follow a link can fall back to reading the permission bits. A link swapped in since
  // the look at `st` only decides the refusal: a rename never follows it.
  if (::faccessat(dir, name.c_str(), W_OK, 0) != 0) {
    return TreeError(op, std::string(shown), errno);
  }
  return Ok();
}

// Refuses what is at `name` in `dir` before any byte is written: anything without `replace`,
// otherwise anything Replaceable refuses.
Status CheckInTheWay(int dir, const std::string& name, bool replace, std::string_view shown) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!replace) return TreeError("open", std::string(shown), EEXIST);
    return Replaceable(dir, name, st, "open", shown);
  } else if (errno != ENOENT) {
    return TreeError("open", std::string(shown), errno);
  }
  return Ok();
}

// Gives the new file `fd` the extended attributes of the file `old` (a descriptor of any kind),
// an access control list among them. What the file system or the process's rights refuse is
// left out: the permissions are already the old file's.
void CopyExtendedAttributes(int old, int fd) {
  // Through /proc: a descriptor opened only to look at the file has no attribute calls of its
  // own on older kernels.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", old);
  ssize_t size = ::listxattr(path, nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<size_t>(size), '\0');
  size = ::listxattr(path, names.data(), names.size());
  if (size <= 0) return;
  names.resize(static_cast<size_t>(size));
  std::string value;
  for (size_t at = 0; at < names.size();) {
    const char* attribute = names.c_str() + at;
    at += std::strlen(attribute) + 1;
    ssize_t length = ::getxattr(path, attribute, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<size_t>(length));
    length = ::getxattr(path, attribute, value.data(), value.size());
    if (length < 0) continue;
    (void)::fsetxattr(fd, attribute, value.data(), static_cast<size_t>(length), 0);
  }
}

// Before the new file `file` (whose own facts are `own`) is renamed over the file at its name:
// looks at that file again (the name may have changed hands since CreateFileIn), refuses one the
// download wrote itself or one the process could not write, and gives the new file the old
// one's owner and group (where the process may), permissions and extended attributes. Nothing,
// or no regular file, at the name: Ok, with nothing to take over.
Status AdoptReplacedFile(const OutputFile::Impl& file, const struct stat& own) {
  int opened;
  do {
    opened = ::openat(file.dir, file.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) {
    if (errno == ENOENT) return Ok();
    return TreeError("rename", file.shown, errno);
  }
  const Fd old(opened);
  struct stat st {};
  if (::fstat(old.get(), &st) != 0) return TreeError("rename", file.shown, errno);
  if (file.written != nullptr && file.written->files.contains({st.st_dev, st.st_ino})) {
    return Fail("rename " + file.shown + ": the name is taken by a file written before")
        .set_reason(ErrorReason::kNameOfAWrittenFile);
  }
  // Something else put there meanwhile (a link, say) is only renamed over, never followed.
  if (!S_ISREG(st.st_mode)) return Ok();
  if (Status ok = Replaceable(file.dir, file.name, st, "rename", file.shown); !ok.ok()) return ok;

  uid_t owner = own.st_uid;
  gid_t group = own.st_gid;
  if (st.st_uid != owner || st.st_gid != group) {
    if (::fchown(file.fd, st.st_uid, st.st_gid) == 0) {
      owner = st.st_uid;
      group = st.st_gid;
    } else if (st.st_gid != group && ::fchown(file.fd, static_cast<uid_t>(-1), st.st_gid) == 0) {
      group = st.st_gid;
    }
  }
  // A set-user or set-group bit stays only with the owner or group it was given for.
  mode_t mode = st.st_mode & 07777;
  if (owner != st.st_uid) mode &= ~S_ISUID;
  if (group != st.st_gid) mode &= ~S_ISGID;
  // After the owner: a change of owner clears the set-user bits.
  if (mode != (own.st_mode & 07777) && ::fchmod(file.fd, mode) != 0) {
    return TreeError("chmod", file.shown, errno);
  }
  CopyExtendedAttributes(old.get(), file.fd);
  return Ok();
}

// Removes the temporary name of `file`.
void DeleteTemporary(const OutputFile::Impl& file) {
  (void)::unlinkat(file.dir, file.temporary.c_str(), 0);
}

}  // namespace

// Gives `file` a temporary name of its own through `make` (which makes the name from
// file.temporary and returns a descriptor, or -1 and errno), which the end of the process
// removes. A name that exists (left by another download, or taken on purpose) is passed over. The
// caller holds off the end of the process (HoldOffExit). 0 or the errno.
template <typename Make>
int NewTemporary(OutputFile::Impl& file, Make make) {
  static std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    file.temporary = TemporaryName(file.name, random);
    int fd;
    do {
      fd = make();
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      if (file.fd < 0) file.fd = fd;
      file.at_exit = RemovedAtExit([&file] { DeleteTemporary(file); });
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int err = errno;
  file.temporary.clear();
  return err;
}

Result<OutputFile> CreateFileIn(const DirectoryHandle& dir, const std::string& name, bool replace,
                                std::string_view shown, uint64_t expectedSize,
                                WrittenFiles* written) {
  if (!dir.valid()) return TreeError("open", std::string(shown), EBADF);
  if (!PlainName(name)) return TreeError("open", std::string(shown), EINVAL);
  // A directory made by MakeDirectoriesBelow holds nothing of anyone else's: the lookup, a good
  // part of what a small file costs, is saved there.
  if (!dir.impl()->made) {
    if (Status free = CheckInTheWay(dir.impl()->fd, name, replace, shown); !free.ok()) {
      return free.error();
    }
  }

  auto impl = std::make_unique<OutputFile::Impl>();
  impl->shown = shown;
  impl->name = name;
  impl->replace = replace;
  if (replace && written != nullptr) impl->written = &written->impl();
  impl->directory = dir.shared();
  impl->dir = impl->directory->fd;
  if (UnnamedFilesLinkable()) {
    do {
      impl->fd = ::openat(impl->dir, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, 0644);
    } while (impl->fd < 0 && errno == EINTR);
    impl->unnamed = impl->fd >= 0;
    // File systems without unnamed files refuse the flag in one of these ways.
    if (impl->fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return TreeError("open", impl->shown, errno);
    }
  }
  if (!impl->unnamed) {
    // A named partial file must go with the process when a signal ends it too.
    std::unique_lock<std::recursive_mutex> hold = HoldOffExit();
    if (int err = NewTemporary(*impl,
                               [&impl] {
                                 return ::openat(
                                     impl->dir, impl->temporary.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
                               });
        err != 0) {
      return TreeError("open", impl->shown, err);
    }
  }
  impl->direct = DirectWrites::For(impl->fd, expectedSize);
  impl->synced = impl->direct != nullptr;
  return OutputFile(std::move(impl));
}

OutputFile::Impl::~Impl() {
  if (fd >= 0) ::close(fd);
  at_exit.RemoveNow();
}

std::string SameFileKey(std::string name) {
  return name;
}

Status OutputFile::Write(std::string_view bytes) {
  if (!is_open()) return TreeError("write", impl_ ? impl_->shown : "", EBADF);
  if (impl_->direct) {
    if (int err = impl_->direct->Write(impl_->fd, bytes); err != 0) {
      return TreeError("write", impl_->shown, err);
    }
    return Ok();
  }
  if (int err = WriteAll(impl_->fd, bytes); err != 0) return TreeError("write", impl_->shown, err);
  return Ok();
}

Status OutputFile::Commit() {
  if (!is_open()) return TreeError("close", impl_ ? impl_->shown : "", EBADF);
  OutputFile::Impl& file = *impl_;
  std::optional<Error> failure;
  const auto fail = [&](const char* op, int err) {
    if (!failure) failure = TreeError(op, file.shown, err);
  };
  if (file.direct) {
    if (int err = file.direct->Finish(file.fd); err != 0) fail("write", err);
    file.direct.reset();
  }
  // The bytes went to the device, not the cache: make the file's size and blocks as durable
  // before it takes the name.
  if (!failure && file.synced && ::fdatasync(file.fd) != 0) fail("sync", errno);

  // A file that may replace another: its own facts, and its place among the download's files
  // before it has the name, so that another thread finding it there knows it.
  struct stat own {};
  if (!failure && file.replace) {
    if (::fstat(file.fd, &own) != 0) {
      fail("stat", errno);
    } else if (file.written != nullptr) {
      std::lock_guard<std::mutex> lock(file.written->mutex);
      file.written->files.insert({own.st_dev, own.st_ino});
    }
  }
  // Held from the look at the file to replace until the rename over it.
  std::unique_lock<std::mutex> replacing;
  const auto adopt = [&] {
    if (file.written != nullptr) replacing = std::unique_lock<std::mutex>(file.written->mutex);
    if (Status adopted = AdoptReplacedFile(file, own); !adopted.ok()) failure = adopted.error();
  };
  if (!failure) {
    if (file.unnamed) {
      int err = LinkUnnamed(file.fd, file.dir, file.name.c_str());
      // An existing file to replace: through a name of the new file's own and a rename.
      if (err == EEXIST && file.replace) {
        adopt();
        if (!failure) {
          std::unique_lock<std::recursive_mutex> hold = HoldOffExit();
          err = NewTemporary(file, [&file] {
            errno = LinkUnnamed(file.fd, file.dir, file.temporary.c_str());
            return errno == 0 ? file.fd : -1;
          });
        }
      }
      // After a refused adoption this is nothing: the first failure is the one given.
      if (err != 0) fail("rename", err);
    } else if (file.replace) {
      adopt();
    }
  }
  const int fd = file.fd;
  file.fd = -1;
  if (::close(fd) != 0 && errno != EINTR) fail("close", errno);
  if (failure) return *failure;
  if (file.temporary.empty()) return Ok();  // linked under its name

  const char* from = file.temporary.c_str();
  const char* to = file.name.c_str();
  int err = 0;
  if (file.replace) {
    if (::renameat(file.dir, from, file.dir, to) != 0) err = errno;
  } else {
    err = RenameNoReplace(file.dir, from, to);
  }
  if (err != 0) return TreeError("rename", file.shown, err);
  file.at_exit.Forget();
  file.temporary.clear();
  return Ok();
}

bool OutputFile::is_open() const {
  return impl_ != nullptr && impl_->fd >= 0;
}

}  // namespace vrex::platform
