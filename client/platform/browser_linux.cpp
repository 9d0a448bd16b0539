/*
 * Starts xdg-open with the address as its single argument, waits for it to end and turns the way
 * it ended into a Status.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "client/platform/browser.h"
#include "client/platform/system_error.h"

extern char** environ;

namespace vrex::platform {

Status OpenInBrowser(const std::string& address) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  // The opener's own chatter must not mix with the command's output.
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string opener = "xdg-open";
  // A copy, because argv wants pointers to writable characters and the caller's string is const.
  std::string argument = address;
  std::vector<char*> argv = {opener.data(), argument.data(), nullptr};
  pid_t pid = -1;
  int e = ::posix_spawnp(&pid, opener.c_str(), &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number, so the message is built from e and not from errno.
  if (e != 0) return SystemFail("exec: \"" + opener + "\": " + SystemMessage(e), e);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled during the wait is no failure; waiting again also reaps the child.
    if (errno != EINTR) return SystemFail(std::string("wait: ") + SystemMessage(errno), errno);
  }
  // Asked first, since an exit status has meaning only for a child that exited by itself.
  if (WIFSIGNALED(status)) return Error("signal: " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) return Error("exit status " + std::to_string(WEXITSTATUS(status)));
  return Ok();
}

}  // namespace vrex::platform
