#pragma once
// The one record of what must not outlive the process: a download's file not yet under its name,
// a new client not yet in its place, a lock file held. ExitNow (process.h) and a signal that ends
// the process (interrupt.h) remove what it holds before the process ends. The record takes a
// lock, so the removal never runs inside a signal handler: on a thread of its own (Linux) or the
// one the system starts for a console event (Windows).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

namespace vrex::platform {

// One thing the end of the process removes. Dropping the object (or Forget) only forgets it: the
// thing stays. The things are removed last one first, so a lock goes after what it guards.
class RemovedAtExit {
 public:
  RemovedAtExit() = default;
  // The file `path`.
  explicit RemovedAtExit(std::filesystem::path path);
  // What `remove` removes (a file known by its directory, say). It runs with the record locked,
  // so what it uses lives until Forget or RemoveNow.
  explicit RemovedAtExit(std::function<void()> remove);
  ~RemovedAtExit() { Forget(); }
  RemovedAtExit(RemovedAtExit&& other) noexcept;
  RemovedAtExit& operator=(RemovedAtExit&& other) noexcept;
  RemovedAtExit(const RemovedAtExit&) = delete;
  RemovedAtExit& operator=(const RemovedAtExit&) = delete;

  void Forget();
  // Removes the thing now and forgets it in one step: an end of the process meanwhile does not
  // remove it a second time (its name may be another file's by then).
  void RemoveNow();

 private:
  uint64_t id_ = 0;  // 0: nothing kept
};

// Holds off the end of the process through ExitNow or a signal (from another thread; this one may
// still end it) while a file is made and given to a RemovedAtExit, so that no end can come
// between the two. From here on a signal that ends the process removes the record's files first.
std::unique_lock<std::recursive_mutex> HoldOffExit();

}  // namespace vrex::platform
