#pragma once
// One attempt to take a lock file, and reading who owns one. Every process sharing a lock file
// follows the same steps, so the hard link made in TryLockOnce is the only atomic step: exactly
// one process can give the lock file's name to its own temporary file.
#include <chrono>
#include <cstdint>
#include <filesystem>

#include "client/base/result.h"

namespace vrex::lockfile {

struct Owner {
  enum Kind {
    kMissing,   // no lock file
    kInvalid,   // empty, or its first line is not one decimal number greater than 0
    kDead,      // names a process that is not running
    kNotOwner,  // names a running process that started after the file was last written, which
                // therefore can't have written it (its id was given anew)
    kRunning,   // names a running process (possibly this one)
  };
  Kind kind = kMissing;
  int64_t pid = 0;
};

// The owner named by the lock file. Errors other than a missing file are given unchanged.
Result<Owner> ReadOwner(const std::filesystem::path& lock);

// The process id in a lock file's content, or 0 when it is not a valid owner.
int64_t ParseOwnerPid(std::string_view content);

// A process whose start time is at most this much later than the lock file's last write may
// still have written it: the two clocks differ in grain (a FAT file system keeps times to two
// seconds) and a running system's clock may be set forward a little.
inline constexpr std::chrono::seconds kStartTimeSlack{2};

struct Attempt {
  enum Outcome {
    kTaken,         // the lock file is ours
    kBusy,          // held by another running process, or vanished meanwhile: wait and retry
    kStaleRemoved,  // a stale (or our own) lock file was deleted: retry at once
  };
  Outcome outcome = kBusy;
  int64_t owner = 0;  // kBusy: the process holding the lock, when one was read
};

// One attempt of the lock-file protocol on `lock` (an absolute path). Its temporary file is
// always deleted before it returns. A stale lock file that this user may not remove ends the
// attempt with "<lock>: stale lock file that this user may not remove; remove it".
Result<Attempt> TryLockOnce(const std::filesystem::path& lock);

}  // namespace vrex::lockfile
