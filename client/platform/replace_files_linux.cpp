/*
 * Writes a new file under its own name and moves names about with plain POSIX calls, each failure
 * turned into an error that carries errno. A replacement runs Create, Write as often as needed,
 * Finish, RenameFile, then Keep, with SyncDirectory to make the new name durable. The heap-held
 * Impl owns both the descriptor and the pending removal, so dropping an unkept NewFile on an error
 * path closes and removes it. MappedFile is separate and owns only its mapping.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "client/platform/fd_linux.h"
#include "client/platform/replace_files.h"

#include "client/platform/exit_cleanup.h"
#include "client/platform/system_error.h"
#include "client/platform/write_all_linux.h"

namespace vrex::platform {
namespace {

Error ErrnoError(const std::string& what, int err) {
  return SystemFail(what + ": " + SystemMessage(err), err);
}

}  // namespace

struct NewFile::Impl {
  std::filesystem::path path;
  Fd fd;
  RemovedAtExit removed;  // until kept
  ~Impl() {
    fd.Reset();
    // In one step with forgetting it: an end of the process meanwhile does not remove the name
    // a second time.
    removed.RemoveNow();
  }
};

NewFile::NewFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
NewFile::NewFile(NewFile&&) noexcept = default;
// Assigning over an unkept file destroys its Impl, and so removes that file.
NewFile& NewFile::operator=(NewFile&&) noexcept = default;
NewFile::~NewFile() = default;

Result<std::optional<NewFile>> NewFile::Create(const std::filesystem::path& path,
                                               std::filesystem::perms mode) {
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  {
    // Held until the name is registered for removal: an exit between the open and the registration
    // would leave the file behind.
    auto hold = HoldOffExit();
    // O_EXCL: a name that exists, even as a link to elsewhere, is never opened.
    impl->fd.Reset(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (impl->fd.get() < 0) {
      const int err = errno;
      if (err == EEXIST) return std::optional<NewFile>();
      return ErrnoError("open " + path.string(), err);
    }
    // Registered only after the open succeeded, so a file that already had the name is never put
    // up for removal.
    impl->removed = RemovedAtExit(path);
  }
  // The umask narrows the mode given to open but not this one: 0755 under umask 077 stays 0755. A
  // failure here drops `impl`, which removes the file.
  if (::fchmod(impl->fd.get(), static_cast<mode_t>(mode)) != 0) {
    return ErrnoError("chmod " + path.string(), errno);
  }
  return std::optional<NewFile>(NewFile(std::move(impl)));
}

const std::filesystem::path& NewFile::path() const {
  return impl_->path;
}

Status NewFile::Write(std::string_view bytes) {
  if (int err = WriteAll(impl_->fd.get(), bytes); err != 0) {
    return ErrnoError("write " + impl_->path.string(), err);
  }
  return Ok();
}

// Syncs first, as fsync needs the open descriptor; no Write can follow. The file is still removed
// on drop until Keep.
Status NewFile::Finish() {
  const std::string name = impl_->path.string();
  if (::fsync(impl_->fd.get()) != 0) return ErrnoError("sync " + name, errno);
  if (int err = impl_->fd.Close(); err != 0) return ErrnoError("close " + name, err);
  return Ok();
}

void NewFile::Keep() {
  impl_->removed.Forget();
}

struct MappedFile::Impl {
  void* data = nullptr;
  size_t size = 0;
  ~Impl() {
    if (data != nullptr) ::munmap(data, size);
  }
};

MappedFile::MappedFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MappedFile::MappedFile(MappedFile&&) noexcept = default;
MappedFile& MappedFile::operator=(MappedFile&&) noexcept = default;
MappedFile::~MappedFile() = default;

Result<MappedFile> MappedFile::Open(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return ErrnoError("open " + path.string(), errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return ErrnoError("stat " + path.string(), errno);
  auto impl = std::make_unique<Impl>();
  impl->size = static_cast<size_t>(st.st_size);
  // mmap refuses a length of 0, so an empty file keeps `data` null and bytes() gives an empty
  // view.
  if (impl->size > 0) {
    void* data = ::mmap(nullptr, impl->size, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (data == MAP_FAILED) return ErrnoError("map " + path.string(), errno);
    // Stored only after the check: MAP_FAILED is not null, and the destructor would try to unmap
    // it.
    impl->data = data;
  }
  // The mapping outlives the descriptor, which closes on return.
  return MappedFile(std::move(impl));
}

// The view is good only while the mapping's owner lives; moving the MappedFile leaves it valid.
std::string_view MappedFile::bytes() const {
  return {static_cast<const char*>(impl_->data), impl_->size};
}

Status RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Atomic, but only within one file system; across two it fails with EXDEV.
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
