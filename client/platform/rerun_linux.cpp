/*
 * Starts this process's own command line again and waits for the result. The arguments come from
 * /proc and the environment from `environ`, both copied into strings that this code owns; arrays
 * of pointers into those strings then go to posix_spawnp. The strings must therefore stay alive
 * and unmodified until the spawn returns.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "client/platform/rerun.h"
#include "client/platform/system_error.h"

extern char** environ;

namespace vrex::platform {
namespace {

// The arguments as the kernel keeps them: NUL-terminated, one after the other.
Result<std::vector<std::string>> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  if (!in) return Fail("command line: cannot read /proc/self/cmdline");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // Empty arguments survive: "vrex\0\0x\0" gives "vrex" (0 to 4), "" (5 to 5) and "x" (6 to 7),
  // and the loop ends at 8, the size.
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (args.empty()) return Fail("command line: no program name");
  return args;
}

// Borrows the buffers of `texts` and adds the null pointer that ends an argv or envp array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<int> RunCommandLineAgain(const std::string& env_name, const std::string& env_value) {
  Result<std::vector<std::string>> args = OwnArguments();
  if (!args) return args.error();

  std::vector<std::string> env;
  const std::string prefix = env_name + "=";
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The prefix includes "=", so setting A drops an inherited "A=1" but keeps "AB=1".
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(prefix + env_value);

  // Taken only once `env` is complete: a later push_back could reallocate it and leave these
  // pointers dangling.
  std::vector<char*> argv = Pointers(*args);
  std::vector<char*> envp = Pointers(env);

  // The child starts with every signal unblocked, whatever this thread had blocked.
  posix_spawnattr_t attr;
  if (int rc = ::posix_spawnattr_init(&attr); rc != 0) {
    return Fail(std::string("fork/exec: ") + SystemMessage(rc));
  }
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
  ::posix_spawnattr_destroy(&attr);
  // posix_spawnp returns the error number itself, so errno isn't consulted here.
  if (rc != 0) return Fail("fork/exec " + (*args)[0] + ": " + SystemMessage(rc));

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(std::string("wait: ") + SystemMessage(errno));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return Fail("wait: the child neither exited nor was killed");
}

}  // namespace vrex::platform
