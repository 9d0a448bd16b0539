#pragma once
// TCP for the client's one network connection: resolving and connecting with a time limit, and
// waiting on the socket with a way for another thread to interrupt the wait.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "client/base/result.h"

namespace vrex::platform {

// A connected, non-blocking TCP socket with Nagle's algorithm off. Closed on destruction.
class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(intptr_t handle) : handle_(handle) {}
  ~TcpSocket();
  TcpSocket(TcpSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }
  TcpSocket& operator=(TcpSocket&& other) noexcept;
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;

  bool valid() const { return handle_ != kInvalid; }
  // The OS handle (a file descriptor or a SOCKET), for a TLS library that reads and writes it.
  intptr_t handle() const { return handle_; }
  void Close();

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t handle_ = kInvalid;
};

// Wakes a thread blocked in WaitForSocket, ResolveTcp or ConnectTcp. Wake may be called from any
// thread.
class Waker {
 public:
  static Result<Waker> Create();
  Waker() = default;
  ~Waker();
  Waker(Waker&& other) noexcept;
  Waker& operator=(Waker&& other) noexcept;
  Waker(const Waker&) = delete;
  Waker& operator=(const Waker&) = delete;

  void Wake() const;
  // Takes back pending wakes; called by the waiting thread.
  void Clear() const;
  intptr_t handle() const { return read_; }

 private:
  intptr_t read_ = -1;
  intptr_t write_ = -1;  // the same as read_ where one object does both (eventfd)
};

struct SocketEvents {
  bool readable = false;  // also: the peer closed, or an error is pending
  bool writable = false;
  bool woken = false;
};

// Waits until the socket is readable (when `want_read`) or writable (when `want_write`), the
// waker is woken, or `timeout` passes (all false then).
Result<SocketEvents> WaitForSocket(const TcpSocket& socket, bool want_read, bool want_write,
                                   const Waker& waker, std::chrono::milliseconds timeout);

using Deadline = std::chrono::steady_clock::time_point;

// One address a host name stands for, in the form the OS connects to.
struct TcpAddress {
  std::string text;  // "127.0.0.1:443", "[::1]:443": for messages
  std::string raw;   // the OS socket address (a sockaddr_in or sockaddr_in6)
};

// Resolves `host` (a name or an IP literal) with the system resolver. Gives up at `deadline` or
// when `waker` is woken; a name lookup runs on a thread of its own, which is left to finish
// unseen when the caller gives up, so a silent name server never holds the caller. Errors read
// like "dial tcp: lookup host: i/o timeout".
Result<std::vector<TcpAddress>> ResolveTcp(const std::string& host, const std::string& port,
                                           Deadline deadline, const Waker& waker);

// Connects to `addresses` in order until one accepts. Each address gets an equal share of the
// time left (at least 2 s while that much is left), so one that never answers does not use up
// the time of the next. Gives up early (an error) when `waker` is woken. `target` ("host:port")
// names the destination in errors: "dial tcp 127.0.0.1:1: connection refused".
Result<TcpSocket> ConnectTcp(const std::vector<TcpAddress>& addresses, const std::string& target,
                             Deadline deadline, const Waker& waker);

// ResolveTcp then ConnectTcp, together within `timeout`.
Result<TcpSocket> DialTcp(const std::string& host, const std::string& port,
                          std::chrono::milliseconds timeout, const Waker& waker);

// Socket writes of the calling thread never raise SIGPIPE (where there is such a signal): a
// write to a connection the peer has reset fails with an error instead of ending the process.
// For the thread that does a connection's socket I/O, before its first write.
void ShieldThreadFromBrokenPipe();

// The error of the calling thread's last failed socket call (errno; on Windows the Winsock error,
// which errno never sees), for a library that makes the socket calls itself (TLS); 0 for none.
int LastSocketError();
void ClearLastSocketError();
// The system's text for such an error, e.g. "connection reset by peer".
std::string SocketErrorMessage(int error);

}  // namespace vrex::platform
