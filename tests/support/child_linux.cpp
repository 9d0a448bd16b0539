/*
 * Starts a program with fork and execv, its standard streams on /dev/null, and keeps waiting for
 * its end apart from reaping it. Wait stores the status and sets ended_, which makes later calls
 * return at once and tells the destructor that there is nothing left to kill. The destructor's
 * waitpid is what finally releases the id.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "tests/support/child.h"

namespace vrex::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, Access access) {
  if (access != Access::kOpen) throw std::runtime_error("a denied query is a Windows case");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  pid_ = pid;
}

ChildProcess::~ChildProcess() {
  if (!ended_) ::kill(static_cast<pid_t>(pid_), SIGKILL);
  while (::waitpid(static_cast<pid_t>(pid_), nullptr, 0) < 0 && errno == EINTR) {
  }
}

int ChildProcess::Wait() {
  if (ended_) return status_;
  // WNOWAIT: the ended child stays a zombie, holding its id, until the destructor reaps it.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  ended_ = true;
  // A signal's number is reported as a shell does: a program ended by SIGKILL (9) gives 137.
  status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  return status_;
}

}  // namespace vrex::testing
