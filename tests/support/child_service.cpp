/*
 * Runs a service with its input on a pipe and its output in a log file, and polls the port file
 * until a port appears. The open pipe keeps the service running: Stop closes it, waits, and kills
 * the process if that was not enough. A pid_ of -1 means that there is no child left to wait for,
 * so each path that reaps the child sets it.
 */
#include "tests/support/child_service.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vrex::testing {
namespace {

using namespace std::chrono_literals;

// Reads the port that the service writes once it listens; 0 while there is none yet.
int ReadPort(const std::filesystem::path& file) {
  std::ifstream in(file);
  int port = 0;
  in >> port;
  return in ? port : 0;
}

}  // namespace

ChildService::ChildService(std::vector<std::string> args, const std::filesystem::path& port_file,
                           std::filesystem::path log)
    : log_(std::move(log)) {
  const std::string program = args.at(0);
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must stay unchanged until execv has run.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The write end is close-on-exec so that no other child keeps the service's input open.
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error(program + ": pipe failed");
  const int out = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw std::runtime_error(program + ": cannot create " + log_.string());
  }
  // In the child, dup2 makes copies without the close-on-exec flag, so streams 0 to 2 survive
  // execv while the original descriptors close.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out);
  stdin_fd_ = in[1];
  if (pid_ < 0) {
    ::close(stdin_fd_);
    throw std::runtime_error(program + ": fork failed");
  }

  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((port_ = ReadPort(port_file)) == 0) {
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended || std::chrono::steady_clock::now() > deadline) {
      // The child is already reaped and its id may be given to another process, so Stop must not
      // wait for it or signal it.
      if (ended) pid_ = -1;
      std::string why = Log();
      // The destructor does not run when a constructor throws, so the pipe and a child that is
      // still running have to be cleaned up here.
      Stop();
      throw std::runtime_error(program + " did not start: " + why);
    }
    std::this_thread::sleep_for(5ms);
  }
}

ChildService::~ChildService() {
  Stop();
}

std::string ChildService::Log() const {
  std::ifstream in(log_, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ChildService::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Also true at once when the child was reaped earlier, by Stop or by a previous call.
  while (pid_ > 0) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

void ChildService::Stop() {
  if (stdin_fd_ >= 0) {
    ::close(stdin_fd_);
    stdin_fd_ = -1;
  }
  if (pid_ <= 0) return;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(2ms);
  }
  pid_ = -1;
}

}  // namespace vrex::testing
