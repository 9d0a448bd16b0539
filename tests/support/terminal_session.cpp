/*
 * Runs a program on a pseudo-terminal and talks to it through the master end. WaitFor and Finish
 * both loop on ReadSome, which gathers output in output_, while seen_ marks where the next search
 * begins. Finish reaps the child and sets pid_ to -1, so the destructor kills and reaps just a
 * child that was never finished.
 */
#include "tests/support/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace vrex::testing {

TerminalSession::TerminalSession(std::vector<std::string> argv, std::vector<std::string> env,
                                 TerminalOptions options)
    : options_(options) {
  // execve takes pointers to writable characters, hence argv and env by value. It does not search
  // PATH, so argv[0] must be a usable path.
  std::vector<char*> args, envp;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    ::execve(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (options_.type_when_reading_keys) {
    // O_NOCTTY keeps this from becoming the test's own controlling terminal.
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
}

TerminalSession::~TerminalSession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (terminal_ >= 0) ::close(terminal_);
  ::close(master_);
}

bool TerminalSession::WaitFor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + options_.time_limit;
  for (;;) {
    // Searched before reading, since earlier reads may already hold the text. With output "a> b>
    // ", the first wait for "> " matches at 1 and sets seen_ to 3; the second matches at 4.
    if (size_t at = output_.find(text, seen_); at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || ReadSome() == Read::kEnd) return false;
  }
}

void TerminalSession::Type(const std::string& keys) {
  if (terminal_ >= 0) {
    // The program switches line editing off when it starts reading keys.
    const auto deadline = std::chrono::steady_clock::now() + options_.time_limit;
    termios t{};
    // ICANON is the line editing flag. If it is still set at the deadline, the keys are typed
    // anyway.
    while (::tcgetattr(terminal_, &t) == 0 && (t.c_lflag & ICANON) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing at the terminal failed");
  }
}

int TerminalSession::Finish() {
  // While this handle is open the terminal still has a user, and the master would not report the
  // end after the program exits.
  if (terminal_ >= 0) ::close(terminal_);
  terminal_ = -1;
  const auto deadline = std::chrono::steady_clock::now() + options_.time_limit;
  while (ReadSome() != Read::kEnd) {
    // Past the limit the program is killed so that waitpid below returns; the status is then
    // normally 137 (128 + 9).
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGKILL);
      break;
    }
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TerminalSession::Read TerminalSession::ReadSome() {
  pollfd p{master_, POLLIN, 0};
  // Waits at most 100 ms, so callers get to check their deadlines.
  if (::poll(&p, 1, 100) <= 0) return Read::kNothingYet;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  // On Linux the master read fails with EIO once the last handle on the other side is closed, so
  // an error means the end just as 0 does.
  if (n <= 0) return Read::kEnd;
  output_.append(buffer, static_cast<size_t>(n));
  return Read::kData;
}

}  // namespace vrex::testing
