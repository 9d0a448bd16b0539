// Linux side: every name is opened with openat relative to its parent's descriptor and
// O_NOFOLLOW, so a symbolic link anywhere below the chosen directory stops the write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "client/platform/output_tree.h"

#include "client/platform/direct_writes_linux.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {

struct DirectoryHandle::Impl {
  int fd = -1;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

struct OutputFile::Impl {
  int fd = -1;
  std::string shown;
  std::unique_ptr<DirectWrites> direct;  // set for a large file written past the cache
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

namespace {

std::string ReasonText(int err) {
  // What a link in the way means here, rather than the system's "too many levels".
  if (err == ELOOP) return "is a symbolic link, not followed";
  std::string text = std::strerror(err);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

Error PathError(std::string_view op, const std::string& shown, int err) {
  return Error(std::string(op) + " " + shown + ": " + ReasonText(err), err);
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
  if (impl->fd < 0) return PathError("open", path.string(), errno);
  return DirectoryHandle(std::move(impl));
}

Result<DirectoryHandle> MakeDirectoriesBelow(const DirectoryHandle& root,
                                             std::span<const std::string> components,
                                             const std::filesystem::path& shown) {
  if (!root.valid()) return PathError("mkdir", shown.string(), EBADF);
  int parent = root.impl()->fd;
  auto current = std::make_unique<DirectoryHandle::Impl>();
  for (const std::string& name : components) {
    int fd = OpenDirectoryAt(parent, name.c_str());
    if (fd < 0 && errno == ENOENT) {
      if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) {
        return PathError("mkdir", shown.string(), errno);
      }
      fd = OpenDirectoryAt(parent, name.c_str());
    }
    if (fd < 0) return PathError("mkdir", shown.string(), errno);
    auto next = std::make_unique<DirectoryHandle::Impl>();
    next->fd = fd;
    current = std::move(next);
    parent = current->fd;
  }
  if (current->fd < 0) {
    // No components: a second handle of the root itself.
    current->fd = ::fcntl(root.impl()->fd, F_DUPFD_CLOEXEC, 0);
    if (current->fd < 0) return PathError("mkdir", shown.string(), errno);
  }
  return DirectoryHandle(std::move(current));
}

Result<OutputFile> CreateFileIn(const DirectoryHandle& dir, const std::string& name, bool truncate,
                                const std::filesystem::path& shown, uint64_t expectedSize) {
  if (!dir.valid()) return PathError("open", shown.string(), EBADF);
  // O_NONBLOCK: a FIFO planted under the name must not stall the open; it is refused below.
  const int flags =
      O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : O_EXCL);
  int fd;
  do {
    fd = ::openat(dir.impl()->fd, name.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return PathError("open", shown.string(), errno);
  auto impl = std::make_unique<OutputFile::Impl>();
  impl->fd = fd;
  impl->shown = shown.string();
  // A name made here (O_EXCL) is a new regular file; only an existing one needs a look. Writes
  // to a regular file ignore O_NONBLOCK, so it may stay.
  if (truncate) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return PathError("open", impl->shown, errno);
    if (!S_ISREG(st.st_mode)) return Error("open " + impl->shown + ": not a regular file");
  }
  impl->direct = DirectWrites::For(fd, expectedSize);
  return OutputFile(std::move(impl));
}

Status OutputFile::Write(std::string_view bytes) {
  if (!is_open()) return PathError("write", impl_ ? impl_->shown : "", EBADF);
  if (impl_->direct) {
    if (int err = impl_->direct->Write(impl_->fd, bytes); err != 0) {
      return PathError("write", impl_->shown, err);
    }
    return Ok();
  }
  if (int err = WriteAll(impl_->fd, bytes); err != 0) return PathError("write", impl_->shown, err);
  return Ok();
}

Status OutputFile::Close() {
  if (!is_open()) return Ok();
  if (impl_->direct) {
    const int err = impl_->direct->Finish(impl_->fd);
    impl_->direct.reset();
    if (err != 0) {
      (void)::close(impl_->fd);
      impl_->fd = -1;
      return PathError("write", impl_->shown, err);
    }
  }
  const int fd = impl_->fd;
  impl_->fd = -1;
  if (::close(fd) != 0 && errno != EINTR) return PathError("close", impl_->shown, errno);
  return Ok();
}

bool OutputFile::is_open() const {
  return impl_ != nullptr && impl_->fd >= 0;
}

}  // namespace vrex::platform
