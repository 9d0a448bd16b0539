/*
 * Starts a child with fork and execve, then feeds its input and collects both outputs in one poll
 * loop, so a full pipe on one side can't block the others. The same loop checks the timeout and
 * the interrupt conditions. The child is reaped only after the loop, which gives its status and
 * peak memory.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

extern char** environ;

namespace vrex::testing {
namespace {

// Removals come before additions, so a name in both lists ends up set. The first "=" splits an
// entry: "A=b=c" sets A to "b=c", and a bare "A" in env_set gives "A=".
std::vector<std::string> BuildEnvironment(const ProcessOptions& o) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& name : o.env_unset) env.erase(name);
  for (const auto& kv : o.env_set) {
    auto eq = kv.find('=');
    env[kv.substr(0, eq)] = eq == std::string::npos ? "" : kv.substr(eq + 1);
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : env) out.push_back(k + "=" + v);
  return out;
}

void SetNonBlocking(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's pipe ends out of the new program. If it held the write end of
  // its own input, it would never see the end of that input. The copies dup2 makes on 0, 1 and 2
  // don't carry the flag.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  // Everything that allocates is done before fork: in a process with several threads, the child
  // could hang on a heap lock another thread held.
  std::vector<std::string> env = BuildEnvironment(options);
  std::vector<char*> cargv, cenv;
  for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
  cargv.push_back(nullptr);
  for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::setpgid(0, 0);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::signal(SIGPIPE, SIG_IGN);

  ProcessResult result;
  size_t written = 0;
  if (options.stdin_data.empty()) {
    ::close(in[1]);
    // -1 marks the pipe as closed, both for the poll below and for the final cleanup.
    in[1] = -1;
  } else {
    SetNonBlocking(in[1]);
  }
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);
  auto start = std::chrono::steady_clock::now();
  bool interrupted = false;
  // The loop ends when both outputs reach their end, not when the child exits, so a grandchild
  // that keeps a pipe open prolongs it up to the timeout.
  int open_outputs = 2;
  while (open_outputs > 0) {
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The child leads its own process group, so the negative pid also kills what it started. The
    // status then becomes 137 (128 + 9) if SIGKILL ended it.
    if (elapsed > options.timeout) {
      ::kill(-pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    // Sent once, and to the child alone rather than its group. The 20 ms poll limit below has the
    // conditions checked again even when there is no output.
    if (!interrupted &&
        ((options.interrupt_after.count() > 0 && elapsed >= options.interrupt_after) ||
         (!options.interrupt_on_output.empty() &&
          (result.out.find(options.interrupt_on_output) != std::string::npos ||
           result.err.find(options.interrupt_on_output) != std::string::npos)) ||
         (!options.interrupt_on_file.empty() &&
          std::filesystem::exists(options.interrupt_on_file)))) {
      ::kill(pid, options.interrupt_signal);
      interrupted = true;
    }
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
    int nfds = in[1] >= 0 ? 3 : 2;
    ::poll(fds, nfds, 20);
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read too: buffered output may still precede the end.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[65536];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        ::close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_outputs;
      }
    }
    if (nfds == 3 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n =
          ::write(in[1], options.stdin_data.data() + written, options.stdin_data.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // A child that closed its input is no failure: the rest counts as written, and the pipe is
      // closed below.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = options.stdin_data.size();
      if (written >= options.stdin_data.size()) {
        ::close(in[1]);
        in[1] = -1;
      }
    }
  }
  for (int fd : {in[1], out[0], err[0]})
    if (fd >= 0) ::close(fd);
  int wstatus = 0;
  rusage usage{};
  // wait4 rather than waitpid, since it reports the memory use of this one child.
  while (::wait4(pid, &wstatus, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  return result;
}

bool IsHidden(const std::filesystem::path&) {
  return false;
}

}  // namespace vrex::testing
