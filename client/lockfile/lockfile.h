#pragma once
// Inter-process locks of the client: one lock file per guarded resource, naming its owner by
// process id. A lock whose owner has ended, or started only after the file was written (its id
// given anew), or whose file holds no valid id, is broken by the next process that wants it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "client/base/result.h"
#include "client/platform/exit_cleanup.h"

namespace vrex::lockfile {

// What a lock guards. Other values are a programming error.
enum Purpose : int {
  PurposeLoginDirectory = 1,  // the stored login record: <login directory>/.vrex_lock
  PurposeExecutable = 2,      // the running executable: <temp dir>/.vrex_lock.<SHA-1 of its path>
};

// Where the lock file of `purpose` lives. Fails when the login directory or the executable's path
// can't be found, and with an internal error for an unknown purpose.
Result<std::filesystem::path> LockFilePath(Purpose purpose);

// A lock taken by this process.
class Lockfile {
 public:
  Lockfile(std::filesystem::path l, Purpose p) : l_(std::move(l)), p_(p) {}

  const std::filesystem::path& path() const { return l_; }
  Purpose purpose() const { return p_; }

  // Deletes the lock file when this process owns it. When the file is gone or names another
  // owner, nothing is touched and the error says the lock was removed unexpectedly.
  Status Unlock() const;

 private:
  std::filesystem::path l_;  // the lock file, absolute
  Purpose p_;
};

// Takes the lock of `purpose`, trying again every `interval` while a running process holds it;
// nothing limits that wait, but once it has lasted kQuietWait one info line names the lock file
// and its owner's process id. A lock whose owner started after the file was last written is
// stale like one whose owner has ended. Returns at once with "Lockfiles must be given as absolute
// path names" when the lock file's path is relative (a relative VREX_AUTH_DIR). An attempt that
// fails for another reason (an unwritable directory, an unreadable owner) is retried a few times,
// then its error is returned. Taking a lock this process already holds succeeds; nothing counts the
// takes. `onBusy`, when given, is called each time a running process was found holding the lock,
// just before the wait (so a test can release it knowing that the wait has begun).
Result<Lockfile> NewAndLock(Purpose purpose, std::chrono::milliseconds interval,
                            const std::function<void()>& onBusy = nullptr);

// How long a lock is waited for before the user is told.
inline constexpr std::chrono::seconds kQuietWait{2};

// How many attempts in a row may fail for a reason other than a held lock before NewAndLock
// gives up with the last error.
inline constexpr int kMaxFailedAttempts = 5;

// Holds a taken lock for a scope and releases it at the end (ignoring the outcome, as every user
// of the locks does). A fatal end or a signal that ends the process meanwhile removes the lock
// file too (platform::RemovedAtExit).
class ScopedLock {
 public:
  explicit ScopedLock(Lockfile lock) : lock_(std::move(lock)), removed_(lock_->path()) {}
  ScopedLock(ScopedLock&& other) noexcept
      : lock_(std::move(other.lock_)), removed_(std::move(other.removed_)) {
    other.lock_.reset();
  }
  ScopedLock& operator=(ScopedLock&& other) noexcept;
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;
  ~ScopedLock() { (void)Release(); }

  // Releases now; later calls (and the destructor) do nothing and give no error.
  Status Release();

 private:
  std::optional<Lockfile> lock_;
  platform::RemovedAtExit removed_;
};

// NewAndLock, with the lock held by a guard.
Result<ScopedLock> NewAndLockScoped(Purpose purpose, std::chrono::milliseconds interval);

}  // namespace vrex::lockfile
