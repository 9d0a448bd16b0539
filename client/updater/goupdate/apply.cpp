#include <algorithm>
#include <cstring>
#include <random>
#include <utility>

#include "client/platform/files.h"
#include "client/platform/process.h"
#include "client/platform/replace_files.h"
#include "client/updater/goupdate/checksum.h"
#include "client/updater/goupdate/goupdate.h"

namespace vrex::updater::goupdate {
namespace {

namespace fs = std::filesystem;

constexpr fs::perms kDefaultMode = fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec;

fs::path Beside(const fs::path& target, const char* suffix) {
  return target.parent_path() / ("." + target.filename().string() + suffix);
}

// Tries this many random names before the new file is given up.
constexpr int kNewNameTries = 100;

// What is read from the reader and written at a time.
constexpr size_t kPiece = 64 * 1024;

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937_64 engine(static_cast<uint64_t>(device()) << 32 | device());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string letters(10, ' ');
  for (char& c : letters) c = kLetters[pick(engine)];
  return letters;
}

// A file beside the target that no one else writes: a name that is taken is never opened,
// whatever it is.
Result<platform::NewFile> MakeNewFile(const fs::path& target, fs::perms mode) {
  const fs::path prefix = NewPathPrefix(target);
  for (int i = 0; i < kNewNameTries; ++i) {
    fs::path candidate = prefix;
    candidate += RandomLetters();
    Result<std::optional<platform::NewFile>> created = platform::NewFile::Create(candidate, mode);
    if (!created) return created.error();
    if (*created) return std::move(**created);
  }
  return Fail("no free name beside " + target.string());
}

// Copies the whole new content from the reader into the new file, a piece at a time (the
// content may be larger than the memory the process should take), and flushes it to the disk.
Status WriteNewContent(Reader& reader, platform::NewFile& file, std::optional<Hasher>& hasher) {
  std::string buffer(kPiece, '\0');
  for (;;) {
    Result<size_t> n = reader.Read(buffer);
    if (!n) return n.error();
    if (*n == 0) return file.Finish();
    const std::string_view piece(buffer.data(), *n);
    if (hasher) hasher->Add(piece);
    if (Status written = file.Write(piece); !written) return written;
  }
}

// One rename puts the new file in the target's place: the name never goes missing, and a running
// copy goes on with its file, now without a name. The old file is given its second name first
// when it is to be kept.
std::optional<ApplyError> ReplaceByRename(const FileOperations& files, const fs::path& target,
                                          platform::NewFile& new_file,
                                          const std::optional<fs::path>& keep_old) {
  if (keep_old) {
    if (Status kept = files.Link(target, *keep_old); !kept) return kept.error();
  }
  if (Status placed = files.Rename(new_file.path(), target); !placed) {
    if (keep_old) (void)files.Remove(*keep_old);
    return placed.error();
  }
  new_file.Keep();
  // The rename is in place already; flushing the directory only fixes which of the two complete
  // files a crash right now would leave.
  (void)platform::SyncDirectory(target.parent_path());
  return std::nullopt;
}

// Where a running file can't be replaced: it is moved aside, the new file moved into its place
// (moved back when that fails), and the old file removed or hidden unless it is to be kept.
std::optional<ApplyError> ReplaceMovingAside(const FileOperations& files, const fs::path& target,
                                             platform::NewFile& new_file, const fs::path& old_path,
                                             bool keep_old) {
  if (Status aside = files.Rename(target, old_path); !aside) return aside.error();
  if (Status placed = files.Rename(new_file.path(), target); !placed) {
    if (Status rolled_back = files.Rename(old_path, target); !rolled_back) {
      // Neither file is at the target's name: both stay for whoever repairs it.
      new_file.Keep();
      return rollbackErr(placed.error(), rolled_back.error());
    }
    return placed.error();
  }
  new_file.Keep();
  (void)platform::SyncDirectory(target.parent_path());

  if (!keep_old) {
    // A running executable can't be deleted on Windows; it is hidden until the next update.
    if (Status removed = files.Remove(old_path); !removed) {
      (void)files.Hide(old_path);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<size_t> BytesReader::Read(std::span<char> buffer) {
  size_t n = std::min(buffer.size(), rest_.size());
  if (n > 0) std::memcpy(buffer.data(), rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

ApplyError rollbackErr(Error error, Error rollback_error) {
  ApplyError e(std::move(error));
  e.rollback_error_ = std::move(rollback_error);
  return e;
}

std::optional<Error> RollbackError(const ApplyError& error) {
  return error.rollback_error_;
}

fs::path NewPathPrefix(const fs::path& target) {
  return Beside(target, ".new-");
}
fs::path DefaultOldPath(const fs::path& target) {
  return Beside(target, ".old");
}

std::optional<ApplyError> Apply(Reader& update, Options options, const FileOperations& files) {
  if (options.TargetMode == fs::perms::none) options.TargetMode = kDefaultMode;
  if (options.TargetPath.empty()) {
    Result<fs::path> running = platform::ExecutablePath();
    if (!running) return running.error();
    options.TargetPath = *running;
  }
  const fs::path& target = options.TargetPath;

  std::optional<Hasher> hasher;
  if (!options.Checksum.empty()) {
    Result<Hasher> made = Hasher::For(options.Hash);
    if (!made) return made.error();
    hasher = std::move(*made);
  }

  // Written as it is read, and on the disk before it takes the target's name: a crash leaves the
  // old or the new file whole. Every failure until then removes it again.
  Result<platform::NewFile> new_file = MakeNewFile(target, options.TargetMode);
  if (!new_file) return new_file.error();
  if (Status written = WriteNewContent(update, *new_file, hasher); !written) {
    return written.error();
  }
  if (hasher) {
    Result<std::string> digest = hasher->Finish();
    if (!digest) return digest.error();
    if (*digest != options.Checksum) {
      return Error("Updated file has wrong checksum. Expected: " + Hex(options.Checksum) +
                   ", got: " + Hex(*digest));
    }
  }
  if (options.Verify) {
    // Mapped: only what the check looks at is read in.
    Result<platform::MappedFile> mapped = platform::MappedFile::Open(new_file->path());
    if (!mapped) return mapped.error();
    if (Status verified = options.Verify(mapped->bytes()); !verified) return verified.error();
  }
  if (options.TryRun) {
    if (Status ran = options.TryRun(new_file->path()); !ran) return ran.error();
  }

  const bool keep_old = !options.OldSavePath.empty();
  const fs::path old_path = keep_old ? options.OldSavePath : DefaultOldPath(target);
  // Usually absent; a hidden one left by an earlier update goes here when nothing runs from it.
  (void)files.Remove(old_path);

  if constexpr (platform::kRenameReplacesRunningFile) {
    return ReplaceByRename(files, target, *new_file,
                           keep_old ? std::optional<fs::path>(old_path) : std::nullopt);
  } else {
    return ReplaceMovingAside(files, target, *new_file, old_path, keep_old);
  }
}

}  // namespace vrex::updater::goupdate
