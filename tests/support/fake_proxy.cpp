#include "tests/support/fake_proxy.h"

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

const char* ModeName(ProxyMode mode) {
  switch (mode) {
    case ProxyMode::kRefuse:
      return "refuse";
    case ProxyMode::kSilent:
      return "silent";
    case ProxyMode::kFlood:
      return "flood";
    case ProxyMode::kTunnel:
      break;
  }
  return "tunnel";
}

int ReadPort(const std::filesystem::path& file) {
  std::ifstream in(file);
  int port = 0;
  in >> port;
  return in ? port : 0;
}

}  // namespace

FakeProxy::FakeProxy(FakeProxyOptions options) {
  const auto port_file = dir_.path() / "port";
  const auto log = dir_.path() / "log";
  std::vector<std::string> args = {
      BuildFile("fake-proxy"),
      std::string("-mode=") + ModeName(options.mode),
      "-record=" + (dir_.path() / "record.jsonl").string(),
      "-port-file=" + port_file.string(),
      "-time-limit=" + std::to_string(options.time_limit.count()) + "s",
      "-watch-stdin"};
  if (options.demand_user) {
    args.push_back("-demand");
    args.push_back("-user=" + *options.demand_user);
    args.push_back("-password=" + options.demand_password);
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The proxy stops when its standard input ends: when this object closes the pipe, or when the
  // test process dies. The write end is close-on-exec so no other child keeps it open.
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("fake proxy: pipe failed");
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw std::runtime_error("fake proxy: cannot create " + log.string());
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
    throw std::runtime_error("fake proxy: fork failed");
  }
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((port_ = ReadPort(port_file)) == 0) {
    int status = 0;
    const bool ended = ::waitpid(pid_, &status, WNOHANG) == pid_;
    if (ended || std::chrono::steady_clock::now() > deadline) {
      if (ended) pid_ = -1;
      std::string why = Log();
      Stop();
      throw std::runtime_error("fake proxy did not start: " + why);
    }
    std::this_thread::sleep_for(5ms);
  }
}

FakeProxy::~FakeProxy() {
  Stop();
}

void FakeProxy::Stop() {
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

std::string FakeProxy::address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<nlohmann::json> FakeProxy::Requests() const {
  std::ifstream in(dir_.path() / "record.jsonl", std::ios::binary);
  std::vector<nlohmann::json> records;
  std::string line;
  while (std::getline(in, line) && !in.eof()) records.push_back(nlohmann::json::parse(line));
  return records;
}

std::string FakeProxy::Log() const {
  std::ifstream in(dir_.path() / "log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace vrex::testing
