#pragma once
// A test service run as a child process (the fake Front service, the fake proxy). It writes its
// port to a file once it listens, and stops when its standard input ends: when this object stops
// it, or when the test process dies.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vrex::testing {

class ChildService {
 public:
  // Starts `args` (the program first) with its output going to `log`, then waits until it has
  // written its port to `port_file`. Throws std::runtime_error with the log when the service
  // ends first or is not up within 30 s.
  ChildService(std::vector<std::string> args, const std::filesystem::path& port_file,
               std::filesystem::path log);
  ~ChildService();  // Stop()
  ChildService(const ChildService&) = delete;
  ChildService& operator=(const ChildService&) = delete;

  int port() const { return port_; }
  std::string Log() const;  // the service's standard output and error so far
  // Waits until the service has ended by itself (true) or the timeout passes (false).
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Ends the service: closes its input, waits up to 5 s, then kills it.
  void Stop();

 private:
  std::filesystem::path log_;
  int pid_ = -1;
  int stdin_fd_ = -1;  // closing it tells the service to stop
  int port_ = 0;
};

}  // namespace vrex::testing
