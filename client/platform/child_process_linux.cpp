#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "client/platform/child_process.h"

extern char** environ;

namespace vrex::platform {
namespace {

// A file descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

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

Error SystemError(std::string_view what, int error) {
  return Error(std::string(what) + ": " + std::strerror(error), error);
}

}  // namespace

Result<std::string> RunHookFile(const std::filesystem::path& directory,
                                std::string_view file_name) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return SystemError("pipe", errno);
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);

  SpawnActions actions;
  ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1);
  ::posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 2);
  if (int e = ::posix_spawn_file_actions_addchdir_np(actions.get(), directory.c_str()); e != 0) {
    return SystemError("chdir", e);
  }

  // "./" keeps the shell from looking the file up on PATH.
  std::string script = "./" + std::string(file_name);
  std::string shell = "/bin/sh";
  std::vector<char*> argv = {shell.data(), script.data(), nullptr};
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
  if (WIFSIGNALED(status)) return Error("signal: " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return Error("exit status " + std::to_string(WEXITSTATUS(status)));
  return output;
}

}  // namespace vrex::platform
