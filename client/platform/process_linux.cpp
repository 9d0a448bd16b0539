#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "client/platform/process.h"

#include "client/platform/output_tree.h"

namespace vrex::platform {

int64_t CurrentProcessId() {
  return static_cast<int64_t>(::getpid());
}

Result<bool> ProcessRunning(int64_t pid) {
  // Ids outside pid_t would wrap to some other process (or a process group).
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0) {
    if (errno == ESRCH) return false;
    if (errno != EPERM) return Fail(std::string("process state: ") + std::strerror(errno));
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

bool StartedFromDesktopShell() {
  return false;
}

namespace {

Result<std::filesystem::path> ReadExecutablePath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("executable path: " + ec.message());
  auto canonical = std::filesystem::canonical(p, ec);
  if (ec) return Fail("executable path: " + ec.message());
  return canonical;
}

// /proc/self/exe follows the running file when an update moves it aside (or deletes it), so the
// path is taken once, as the program starts.
const Result<std::filesystem::path>& StartPath() {
  static const Result<std::filesystem::path> path = ReadExecutablePath();
  return path;
}
[[maybe_unused]] const bool g_start_path_taken = StartPath().ok();

}  // namespace

Result<std::filesystem::path> ExecutablePath() {
  return StartPath();
}

void ExitNow(int status) {
  RemovePartialFiles();
  ::_exit(status);
}

}  // namespace vrex::platform
