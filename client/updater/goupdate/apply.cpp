#include <algorithm>
#include <cstring>
#include <mutex>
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

std::mutex& RenameMutex() {
  static std::mutex m;
  return m;
}

RenameFunction& RenameSlot() {
  static RenameFunction rename = platform::RenameFile;
  return rename;
}

Status Rename(const fs::path& from, const fs::path& to) {
  RenameFunction rename;
  {
    std::lock_guard lock(RenameMutex());
    rename = RenameSlot();
  }
  return rename(from, to);
}

Result<std::string> ReadAll(Reader& reader) {
  std::string content;
  std::string buffer(64 * 1024, '\0');
  for (;;) {
    Result<size_t> n = reader.Read(buffer);
    if (!n) return n.error();
    if (*n == 0) return content;
    content.append(buffer.data(), *n);
  }
}

fs::path Beside(const fs::path& target, const char* suffix) {
  return target.parent_path() / ("." + target.filename().string() + suffix);
}

// Tries this many random names before the new file is given up.
constexpr int kNewNameTries = 100;

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::mt19937_64 engine(static_cast<uint64_t>(device()) << 32 | device());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string letters(10, ' ');
  for (char& c : letters) c = kLetters[pick(engine)];
  return letters;
}

// Writes the new content, flushed to the disk, to a file beside the target that no one else
// writes: a name that is taken is never opened, whatever it is.
Result<fs::path> WriteNewFile(const fs::path& target, std::string_view content, fs::perms mode) {
  const fs::path prefix = NewPathPrefix(target);
  for (int i = 0; i < kNewNameTries; ++i) {
    fs::path candidate = prefix;
    candidate += RandomLetters();
    Result<bool> created = platform::CreateFileSynced(candidate, content, mode);
    if (!created) return created.error();
    if (*created) return candidate;
  }
  return Fail("no free name beside " + target.string());
}

// One rename puts the new file in the target's place: the name never goes missing, and a running
// copy goes on with its file, now without a name. The old file is given its second name first
// when it is to be kept.
std::optional<ApplyError> ReplaceByRename(const fs::path& target, const fs::path& new_path,
                                          const std::optional<fs::path>& keep_old) {
  if (keep_old) {
    if (Status kept = platform::LinkFile(target, *keep_old); !kept) {
      (void)platform::RemoveFile(new_path);
      return kept.error();
    }
  }
  if (Status placed = Rename(new_path, target); !placed) {
    (void)platform::RemoveFile(new_path);
    if (keep_old) (void)platform::RemoveFile(*keep_old);
    return placed.error();
  }
  // The rename is in place already; flushing the directory only fixes which of the two complete
  // files a crash right now would leave.
  (void)platform::SyncDirectory(target.parent_path());
  return std::nullopt;
}

// Where a running file can't be replaced: it is moved aside, the new file moved into its place
// (moved back when that fails), and the old file removed or hidden unless it is to be kept.
std::optional<ApplyError> ReplaceMovingAside(const fs::path& target, const fs::path& new_path,
                                             const fs::path& old_path, bool keep_old) {
  if (Status aside = Rename(target, old_path); !aside) {
    (void)platform::RemoveFile(new_path);
    return aside.error();
  }
  if (Status placed = Rename(new_path, target); !placed) {
    if (Status rolled_back = Rename(old_path, target); !rolled_back) {
      return rollbackErr(placed.error(), rolled_back.error());
    }
    (void)platform::RemoveFile(new_path);
    return placed.error();
  }
  (void)platform::SyncDirectory(target.parent_path());

  if (!keep_old) {
    // A running executable can't be deleted on Windows; it is hidden until the next update.
    if (Status removed = platform::RemoveFile(old_path); !removed) {
      (void)platform::SetHidden(old_path);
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

RenameFunction SetRenameForTesting(RenameFunction rename) {
  std::lock_guard lock(RenameMutex());
  return std::exchange(RenameSlot(), rename ? std::move(rename) : platform::RenameFile);
}

std::optional<ApplyError> Apply(Reader& update, Options options) {
  if (options.TargetMode == fs::perms::none) options.TargetMode = kDefaultMode;
  if (options.TargetPath.empty()) {
    Result<fs::path> running = platform::ExecutablePath();
    if (!running) return running.error();
    options.TargetPath = *running;
  }
  const fs::path& target = options.TargetPath;

  Result<std::string> content = ReadAll(update);
  if (!content) return content.error();

  if (!options.Checksum.empty()) {
    Result<std::string> digest = Digest(options.Hash, *content);
    if (!digest) return digest.error();
    if (*digest != options.Checksum) {
      return Error("Updated file has wrong checksum. Expected: " + Hex(options.Checksum) +
                   ", got: " + Hex(*digest));
    }
  }
  if (options.Verify) {
    if (Status verified = options.Verify(*content); !verified) return verified.error();
  }

  // On the disk before it takes the target's name: a crash leaves the old or the new file whole.
  Result<fs::path> new_path = WriteNewFile(target, *content, options.TargetMode);
  if (!new_path) return new_path.error();
  if (options.TryRun) {
    if (Status ran = options.TryRun(*new_path); !ran) {
      (void)platform::RemoveFile(*new_path);
      return ran.error();
    }
  }

  const bool keep_old = !options.OldSavePath.empty();
  const fs::path old_path = keep_old ? options.OldSavePath : DefaultOldPath(target);
  // Usually absent; a hidden one left by an earlier update goes here when nothing runs from it.
  (void)platform::RemoveFile(old_path);

  if constexpr (platform::kRenameReplacesRunningFile) {
    return ReplaceByRename(target, *new_path,
                           keep_old ? std::optional<fs::path>(old_path) : std::nullopt);
  } else {
    return ReplaceMovingAside(target, *new_path, old_path, keep_old);
  }
}

}  // namespace vrex::updater::goupdate
