#include <malloc.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "client/platform/process.h"
#include "client/platform/process_internal.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

int64_t CurrentProcessId() {
  return static_cast<int64_t>(::getpid());
}

Result<bool> ProcessRunning(int64_t pid) {
  // Ids outside pid_t would wrap to some other process (or a process group).
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    if (errno == ESRCH) return false;
    if (errno != EPERM) return Fail(std::string("process state: ") + SystemMessage(errno));
  }
  // A zombie has ended; only its exit status is left for the parent to collect.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return true;
  char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

std::tm LocalTime(std::time_t when) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  return tm;
}

Result<std::optional<std::chrono::system_clock::time_point>> ProcessStartTime(int64_t pid) {
  using Start = std::optional<std::chrono::system_clock::time_point>;
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return Start();
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return Start();
  std::string line;
  std::getline(stat, line);
  // The name in parentheses may hold blanks; the fields after it are counted from the state
  // (field 3): the start time is field 22, in clock ticks after the system started.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return Start();
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22 && fields >> field; ++i) {
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return Start();
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (per_second <= 0) return Start();
  // The system's start by today's clock: now less the time since then (suspended time included,
  // as in the process's start).
  timespec real{};
  timespec boot{};
  if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
    return Fail(std::string("system clock: ") + SystemMessage(errno));
  }
  using std::chrono::nanoseconds;
  using std::chrono::seconds;
  const auto since_epoch = [](const timespec& t) {
    return seconds(t.tv_sec) + nanoseconds(t.tv_nsec);
  };
  const auto tick = static_cast<unsigned long long>(per_second);
  const nanoseconds after_boot =
      seconds(ticks / tick) + nanoseconds((ticks % tick) * 1000000000 / tick);
  return Start(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          since_epoch(real) - since_epoch(boot) + after_boot)));
}

bool StartedFromDesktopShell() {
  return false;
}

Result<std::filesystem::path> process_system::RunningExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("executable path: " + ec.message());
  return path;
}

void process_system::EndProcess(int status) {
  ::_exit(status);
}

void KeepFreedHeapMemory() {
  // Blocks below 32 MiB come from the heap, not mappings of their own, and the heap gives
  // memory back only when more than 128 MiB of it is free. Both are fixed here: left to glibc,
  // they move with the sizes seen and a stream of MiB buffers keeps crossing them.
  (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
  (void)mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace vrex::platform
