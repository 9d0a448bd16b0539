/*
 * Turns a purpose into a lock file path, takes that lock by repeating TryLockOnce until it
 * succeeds or fails for good, and gives it back. The path is worked out once per take and kept in
 * the Lockfile, so a later change of the environment doesn't move the release elsewhere. Unlock
 * reads the file again before deleting it, since another process may have replaced it meanwhile.
 * ScopedLock wraps the same calls so that one guard at a time owns the release.
 */
#include "client/lockfile/lockfile.h"

#include <openssl/evp.h>

#include <optional>
#include <string>
#include <thread>

#include "client/lockfile/lock_protocol.h"
#include "client/logger/logger.h"
#include "client/platform/paths.h"
#include "client/platform/process.h"
#include "client/util/home.h"

namespace vrex::lockfile {
namespace {

namespace fs = std::filesystem;

// 40 lower-case hexadecimal digits of the SHA-1 digest of `bytes`.
Result<std::string> Sha1Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr) != 1) {
    return Fail("SHA-1 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 gives 'a' (10), then '7'.
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0xF]);
  }
  return hex;
}

}  // namespace

Result<fs::path> LockFilePath(Purpose purpose) {
  switch (purpose) {
    case PurposeLoginDirectory: {
      Result<std::string> home = util::GetHomeDir();
      if (!home) return home.error();
      return util::PathFromUtf8(*home) / ".vrex_lock";
    }
    case PurposeExecutable: {
      // Every process started from the same file shares one lock; other copies have their own.
      Result<fs::path> executable = platform::ExecutablePath();
      if (!executable) return executable.error();
      Result<std::string> key = Sha1Hex(util::PathToUtf8(*executable));
      if (!key) return key.error();
      return platform::TempDir() / (".vrex_lock." + *key);
    }
  }
  return InternalFail("invalid Purpose value for Lockfile.New()");
}

Result<Lockfile> NewAndLock(Purpose purpose, std::chrono::milliseconds interval,
                            const std::function<void()>& onBusy) {
  Result<fs::path> path = LockFilePath(purpose);
  if (!path) return path.error();
  if (!path->is_absolute()) return Fail("Lockfiles must be given as absolute path names");

  int failed_in_a_row = 0;
  std::optional<std::chrono::steady_clock::time_point> busy_since;
  bool told = false;
  for (;;) {
    Result<Attempt> attempt = TryLockOnce(*path);
    if (!attempt) {
      // With a limit of 5, four failures are each followed by a wait and the fifth returns its
      // error.
      if (++failed_in_a_row >= kMaxFailedAttempts) return attempt.error();
      std::this_thread::sleep_for(interval);
      continue;
    }
    // Only failures in a row count, so a long wait with a passing error now and then goes on.
    failed_in_a_row = 0;
    switch (attempt->outcome) {
      case Attempt::kTaken:
        return Lockfile(std::move(*path), purpose);
      case Attempt::kStaleRemoved:
        continue;
      case Attempt::kBusy: {
        if (onBusy) onBusy();
        const auto now = std::chrono::steady_clock::now();
        // Set at the first busy attempt and kept, so the quiet time covers the whole wait even
        // when the owner changes.
        if (!busy_since) busy_since = now;
        if (!told && attempt->owner != 0 && now - *busy_since >= kQuietWait) {
          // A wait the user did not expect (the owner may be no vrex at all) is never silent.
          logger::Info("waiting for the lock file ", util::PathToUtf8(*path), ", held by process ",
                       attempt->owner);
          told = true;
        }
        std::this_thread::sleep_for(interval);
        continue;
      }
    }
  }
}

Status Lockfile::Unlock() const {
  Result<Owner> owner = ReadOwner(l_);
  if (!owner) return owner.error();
  // kRunning alone isn't enough: it also covers a lock that another live process holds.
  if (owner->kind != Owner::kRunning || owner->pid != platform::CurrentProcessId()) {
    return Fail("lock file " + util::PathToUtf8(l_) + " was removed unexpectedly");
  }
  std::error_code ec;
  // remove also gives false with `ec` clear when the file vanished after the check above, hence
  // the fixed text below.
  if (!fs::remove(l_, ec)) {
    return Fail("remove " + util::PathToUtf8(l_) + ": " +
                (ec ? ec.message() : std::string("no such file or directory")));
  }
  return Ok();
}

ScopedLock& ScopedLock::operator=(ScopedLock&& other) noexcept {
  if (this != &other) {
    (void)Release();
    lock_ = std::move(other.lock_);
    removed_ = std::move(other.removed_);
    // A moved-from optional still holds a value; without the reset, `other` would try to unlock
    // too.
    other.lock_.reset();
  }
  return *this;
}

Status ScopedLock::Release() {
  if (!lock_) return Ok();
  // Must come before Unlock: once the file is gone another process may take the same path, and a
  // cleanup at exit would delete its lock.
  removed_.Forget();
  Status released = lock_->Unlock();
  // Cleared even when Unlock failed, so the release is tried once.
  lock_.reset();
  return released;
}

Result<ScopedLock> NewAndLockScoped(Purpose purpose, std::chrono::milliseconds interval) {
  Result<Lockfile> lock = NewAndLock(purpose, interval);
  if (!lock) return lock.error();
  return ScopedLock(std::move(*lock));
}

}  // namespace vrex::lockfile
