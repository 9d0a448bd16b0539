#pragma once
// One attempt to take a lock file, and reading who owns one. Every process sharing a lock file
// follows the same steps, so the hard link made in TryLockOnce is the only atomic step: exactly
// one process can give the lock file's name to its own temporary file.
#include <cstdint>
#include <filesystem>

#include "client/base/result.h"

namespace vrex::lockfile {

struct Owner {
  enum Kind {
    kMissing,  // no lock file
    kInvalid,  // empty, or its first line is not one decimal number greater than 0
    kDead,     // names a process that is not running
    kRunning,  // names a running process (possibly this one)
  };
  Kind kind = kMissing;
  int64_t pid = 0;
};

// The owner named by the lock file. Errors other than a missing file are given unchanged.
Result<Owner> ReadOwner(const std::filesystem::path& lock);

// The process id in a lock file's content, or 0 when it is not a valid owner.
int64_t ParseOwnerPid(std::string_view content);

enum class Attempt {
  kTaken,         // the lock file is ours
  kBusy,          // held by another running process, or vanished meanwhile: wait and retry
  kStaleRemoved,  // a stale (or our own) lock file was deleted: retry at once
};

// One attempt of the lock-file protocol on `lock` (an absolute path). Its temporary file is
// always deleted before it returns.
Result<Attempt> TryLockOnce(const std::filesystem::path& lock);

}  // namespace vrex::lockfile
