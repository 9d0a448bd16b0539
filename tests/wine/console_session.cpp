#include "tests/wine/console_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vrex::testing {

std::string ShownText(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) ++i;
      continue;
    }
    text.push_back(output[i]);
  }
  return text;
}

ConsoleSession::ConsoleSession(const WindowsClient& client, const std::vector<std::string>& args,
                               unsigned code_page) {
  std::vector<std::string> words;
  if (code_page == 0) {
    words = WineCommand(args);
  } else {
    // wine joins the words into the interpreter's command line, quoting those with blanks.
    words = {VREX_WINE_RUN,
             "cmd",
             "/c",
             "chcp",
             std::to_string(code_page),
             ">nul",
             "&&",
             WindowsPath(VREX_WINDOWS_EXE)};
    words.insert(words.end(), args.begin(), args.end());
  }
  std::vector<std::string> env = {client.AuthDirVariable(), "LANG=C.UTF-8",
                                  "HOME=" + std::string(std::getenv("HOME")),
                                  "PATH=" + std::string(std::getenv("PATH"))};
  if (const char* prefix = std::getenv("VREX_WINEPREFIX")) {
    env.push_back("VREX_WINEPREFIX=" + std::string(prefix));
  }
  std::vector<char*> argv, envp;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
  if (pid_ == 0) {
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
}

ConsoleSession::~ConsoleSession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ::close(master_);
}

bool ConsoleSession::WaitFor(const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (size_t at = output_.find(text, seen_); at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
  }
}

void ConsoleSession::Type(const std::string& keys) {
  if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("typing at the console failed");
  }
}

int ConsoleSession::Finish() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadSome()) {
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

bool ConsoleSession::ReadSome() {
  pollfd p{master_, POLLIN, 0};
  if (::poll(&p, 1, 100) <= 0) return true;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace vrex::testing
