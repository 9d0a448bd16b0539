#include "client/lockfile/lock_protocol.h"

#include <charconv>
#include <random>
#include <string>
#include <system_error>

#include "client/platform/owner_files.h"
#include "client/platform/process.h"
#include "client/util/home.h"

namespace vrex::lockfile {
namespace {

namespace fs = std::filesystem;

// Tries this many random names before a temporary file is given up.
constexpr int kTempNameTries = 10000;

// The system's entropy call: the default source first probes the processor for its random
// instructions, and in a virtual machine that probe costs more than the rest of the lock.
#if defined(__linux__)
constexpr const char* kRandomSource = "getentropy";
#else
constexpr const char* kRandomSource = "default";
#endif

uint32_t RandomNumber() {
  // One seed value: a seed sequence would cost every start more than the rest of the lock.
  // Names only need to differ; the exclusive create settles any collision.
  thread_local std::mt19937_64 engine([] {
    std::random_device device(kRandomSource);
    const uint64_t seed = (static_cast<uint64_t>(device()) << 32 | device()) ^
                          static_cast<uint64_t>(platform::CurrentProcessId());
    return std::mt19937_64(seed);
  }());
  return static_cast<uint32_t>(engine());
}

Error FsError(const std::string& op, const fs::path& path, const std::error_code& ec) {
  return SystemFail(op + " " + util::PathToUtf8(path) + ": " + ec.message(), ec.value());
}

// A temporary file beside the lock file; deleted when this goes out of scope.
class TempFile {
 public:
  TempFile() = default;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!path_.empty()) {
      std::error_code ignored;
      fs::remove(path_, ignored);
    }
  }

  // Creates "<lock name>.<random decimal>" holding `content`, owner access only.
  Status Create(const fs::path& lock, const std::string& content) {
    for (int i = 0; i < kTempNameTries; ++i) {
      fs::path candidate = lock;
      candidate += ".";
      candidate += std::to_string(RandomNumber());
      Result<bool> created = platform::CreateOwnerFileExclusive(candidate, content);
      if (!created) return created.error();
      if (*created) {
        path_ = std::move(candidate);
        return Ok();
      }
    }
    return Fail("no free temporary file name beside " + util::PathToUtf8(lock));
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

int64_t ParseOwnerPid(std::string_view content) {
  std::string_view line = content.substr(0, content.find('\n'));
  if (!line.empty() && line.front() == '+') line.remove_prefix(1);
  if (line.empty()) return 0;
  int64_t pid = 0;
  auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), pid);
  if (ec != std::errc() || end != line.data() + line.size()) return 0;
  return pid > 0 ? pid : 0;
}

Result<Owner> ReadOwner(const fs::path& lock) {
  // Read letting others delete it meanwhile: on Windows a reader that doesn't makes the owner's
  // release fail, and the deletion of a temporary file (another name of the same file) too.
  Result<std::optional<platform::SharedFile>> file = platform::ReadSharedFile(lock);
  if (!file) return file.error();
  if (!file->has_value()) return Owner{Owner::kMissing, 0};
  int64_t pid = ParseOwnerPid((*file)->content);
  if (pid == 0) return Owner{Owner::kInvalid, 0};
  if (pid == platform::CurrentProcessId()) return Owner{Owner::kRunning, pid};
  Result<bool> running = platform::ProcessRunning(pid);
  if (!running) return running.error();
  if (!*running) return Owner{Owner::kDead, pid};
  // An owner writes its lock file after it started; a process that started later got the id of
  // an owner that has ended (an interrupted update, a machine restarted with the file kept).
  Result<std::optional<std::chrono::system_clock::time_point>> started =
      platform::ProcessStartTime(pid);
  if (!started) return started.error();
  if (started->has_value() && **started > (*file)->modified + kStartTimeSlack) {
    return Owner{Owner::kNotOwner, pid};
  }
  return Owner{Owner::kRunning, pid};
}

Result<Attempt> TryLockOnce(const fs::path& lock) {
  const int64_t self = platform::CurrentProcessId();
  TempFile temp;
  if (Status created = temp.Create(lock, std::to_string(self) + "\n"); !created) {
    return created.error();
  }

  std::error_code ec;
  fs::create_hard_link(temp.path(), lock, ec);
  if (ec && ec != std::errc::file_exists) return FsError("link", lock, ec);

  auto temp_id = platform::LinkIdentity(temp.path());
  if (!temp_id) return temp_id.error();
  auto lock_id = platform::LinkIdentity(lock);
  if (!lock_id) return lock_id.error();
  if (lock_id->has_value() && **lock_id == **temp_id) return Attempt{Attempt::kTaken};
  if (!lock_id->has_value()) return Attempt{Attempt::kBusy};  // removed by another process

  Result<Owner> owner = ReadOwner(lock);
  if (!owner) return owner.error();
  switch (owner->kind) {
    case Owner::kMissing:
      return Attempt{Attempt::kBusy};
    case Owner::kRunning:
      if (owner->pid != self) return Attempt{Attempt::kBusy, owner->pid};
      break;  // our own lock is written anew
    case Owner::kInvalid:
    case Owner::kDead:
    case Owner::kNotOwner:
      break;
  }
  fs::remove(lock, ec);
  if (ec == std::errc::operation_not_permitted || ec == std::errc::permission_denied) {
    // Another user's file in a shared folder (the executable lock in the temporary folder):
    // nothing this process can do makes it go away, and waiting would be for ever.
    return SystemFail(
        util::PathToUtf8(lock) + ": stale lock file that this user may not remove; remove it",
        ec.value());
  }
  if (ec && ec != std::errc::no_such_file_or_directory) return FsError("remove", lock, ec);
  return Attempt{Attempt::kStaleRemoved};
}

}  // namespace vrex::lockfile
