#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "client/platform/child_process.h"
#include "client/platform/fd_linux.h"
#include "client/platform/system_error.h"

extern char** environ;

namespace vrex::platform {
namespace {

// The file actions of one spawn, destroyed on every path out.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  // The child starts with every signal unblocked, whatever this thread had blocked.
  SpawnAttributes() {
    ::posix_spawnattr_init(&attributes_);
    // The empty mask counts only together with the POSIX_SPAWN_SETSIGMASK flag; without it the
    // child would inherit this thread's mask.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes_, &none);
    ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK);
  }
  ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

Error SystemError(std::string_view what, int error) {
  return SystemFail(std::string(what) + ": " + SystemMessage(error), error);
}

// Waits for the child `pid` to end, killing it when `bound` passes first. Gives its wait status,
// or nothing when it was killed.
Result<std::optional<int>> WaitAtMost(pid_t pid, std::chrono::seconds bound) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  // waitpid has no time limit, so this thread blocks on the child while the caller waits on the
  // condition variable. It uses the caller's locals by reference and must be joined before they
  // go.
  std::thread watcher([&] {
    // WNOWAIT leaves the child unreaped, so its id can't go to another process before a kill.
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    // Changing done under the mutex keeps the notification from slipping in between the caller's
    // check of it and its going to sleep.
    std::lock_guard lock(mutex);
    done = true;
    ended.notify_one();
  });
  bool in_time = false;
  {
    std::unique_lock lock(mutex);
    // The predicate covers a child that ended before the wait began as well as wake-ups without
    // cause.
    in_time = ended.wait_for(lock, bound, [&] { return done; });
    // The child hasn't been reaped yet, so pid still belongs to it. If it ended just as the time
    // ran out, the signal has no effect, but the result still counts as killed.
    if (!in_time) ::kill(pid, SIGKILL);
  }
  // Joining comes before reaping, since the watcher's waitid needs the child to be there. After a
  // kill waitid returns too, so the join doesn't hang.
  watcher.join();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return SystemError("wait", errno);
  }
  if (!in_time) return std::optional<int>();
  return std::optional<int>(status);
}

// The text of an ending that is not a success, or nothing for exit status 0.
std::optional<Error> Unsuccessful(int status) {
  // The exit status has a meaning only for a child that ended normally, so the signal case is
  // tested first.
  if (WIFSIGNALED(status)) return Error("signal: " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return Error("exit status " + std::to_string(WEXITSTATUS(status)));
  return std::nullopt;
}

}  // namespace

Result<std::optional<HookFile>> HookFile::Open(const std::filesystem::path& directory,
                                               std::string_view file_name,
                                               const std::string& path) {
  // The directory by its name, as the user gave it; the hook relative to it.
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT) return std::optional<HookFile>();
    return PathErrorInSystemWords("open", path, errno);
  }
  // Non-blocking: a FIFO is not waited for; no controlling terminal from a terminal device.
  const std::string name(file_name);
  const int file = ::openat(dir.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) {
    if (errno == ENOENT) return std::optional<HookFile>();
    return PathErrorInSystemWords("open", path, errno);
  }
  return std::optional<HookFile>(HookFile(dir.Release(), file, directory, name));
}

HookFile::~HookFile() {
  if (file_ >= 0) ::close(static_cast<int>(file_));
  if (directory_ >= 0) ::close(static_cast<int>(directory_));
}

Result<bool> HookFile::IsRegularFile() const {
  struct stat st;
  if (::fstat(static_cast<int>(file_), &st) != 0) return SystemError("fstat", errno);
  return S_ISREG(st.st_mode);
}

Result<std::string> HookFile::Run() const {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return SystemError("pipe", errno);
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  const int file = static_cast<int>(file_);
  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 2);
  // The child gets the open hook (a dup2 onto itself only clears close-on-exec) and starts in the
  // open directory: neither is looked up by its name again.
  ::posix_spawn_file_actions_adddup2(actions.get(), file, file);
  if (int e = ::posix_spawn_file_actions_addfchdir_np(actions.get(), static_cast<int>(directory_));
      e != 0) {
    return SystemError("chdir", e);
  }

  // The shell reads the script through the open file, whatever its name holds now; the script
  // still sees its own name as $0, as when the shell is given it by name.
  std::string shell = "/bin/sh";
  std::string option = "-c";
  std::string command = ". /dev/fd/" + std::to_string(file);
  std::string name = "./" + file_name_;
  std::vector<char*> argv = {shell.data(), option.data(), command.data(), name.data(), nullptr};
  pid_t pid = -1;
  if (int e = ::posix_spawn(&pid, shell.c_str(), actions.get(), nullptr, argv.data(), environ);
      e != 0) {
    return SystemError("fork/exec " + shell, e);
  }
  write_end.Reset();

  std::string output;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(read_end.get(), buffer, sizeof buffer);
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return SystemError("wait", errno);
  }
  if (std::optional<Error> failed = Unsuccessful(status)) return *failed;
  return output;
}

Status RunQuietly(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  std::chrono::seconds bound) {
  // The order matters: descriptor 1 must already point to /dev/null when it is copied to 2.
  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), 1, 2);
  SpawnAttributes attributes;

  std::vector<std::string> words{program.string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once words is complete, because growing the vector can move its
  // strings and leave earlier pointers dangling.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (int e = ::posix_spawn(&pid, words[0].c_str(), actions.get(), attributes.get(), argv.data(),
                            environ);
      e != 0) {
    return SystemError("fork/exec " + words[0], e);
  }
  Result<std::optional<int>> status = WaitAtMost(pid, bound);
  // The outer result fails when the waiting itself failed; the optional inside is empty when the
  // child was killed at the time limit.
  if (!status) return status.error();
  if (!*status) return Error("still running after " + std::to_string(bound.count()) + " s");
  if (std::optional<Error> failed = Unsuccessful(**status)) return *failed;
  return Ok();
}

}  // namespace vrex::platform
