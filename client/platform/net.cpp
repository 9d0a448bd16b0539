// The portable half of net.h: owning sockets and wakers, sharing the time among the addresses,
// and the dial as a resolve then a connect. The system calls are in net_linux.cpp and
// net_windows.cpp.
#include <algorithm>

#include "client/base/host_port.h"
#include "client/platform/net.h"
#include "client/platform/net_internal.h"
#include "client/platform/system_error.h"

namespace vrex::platform {

namespace net_system {

// Whole milliseconds left, rounded down, so under 1 ms gives 0. A passed deadline gives 0 too,
// never a negative number, which calls like poll take as no limit. The cap of 1 << 30 keeps a far
// deadline within int.
int Remaining(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count(), 1 << 30));
}

}  // namespace net_system

namespace {

// The time one of `left_addresses` addresses may take to connect.
std::chrono::milliseconds ShareOf(Deadline deadline, size_t left_addresses) {
  // With 9 s left for three addresses each may take 3 s. With 3 s left the even share of 1 s is
  // raised to 2 s, and with 1.5 s left the address gets all of it. The divisor must not be 0;
  // ConnectTcp passes at least 1.
  constexpr std::chrono::milliseconds kFloor{2000};
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return std::chrono::milliseconds(0);
  auto share = left / static_cast<int64_t>(left_addresses);
  return share < kFloor ? std::min(left, kFloor) : share;
}

}  // namespace

TcpSocket::~TcpSocket() {
  Close();
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  // Without this test a self-move would close the very handle it is to keep.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

Waker::Waker(Waker&& other) noexcept : read_(other.read_), write_(other.write_) {
  other.read_ = other.write_ = -1;
}

Waker& Waker::operator=(Waker&& other) noexcept {
  if (this != &other) {
    // Moving out first leaves this object empty; the old handles go when the block ends.
    Waker old(std::move(*this));  // closes what this held
    read_ = other.read_;
    write_ = other.write_;
    other.read_ = other.write_ = -1;
  }
  return *this;
}

Result<TcpSocket> ConnectTcp(const std::vector<TcpAddress>& addresses, const std::string& target,
                             Deadline deadline, const Waker& waker) {
  // Only the first address's failure is reported once all have failed; it stays empty when the
  // list was empty.
  std::string first;
  for (size_t i = 0; i < addresses.size(); i++) {
    // Worked out anew for each address, so time a quick refusal leaves over goes to the later
    // ones.
    auto until = std::chrono::steady_clock::now() + ShareOf(deadline, addresses.size() - i);
    TcpSocket sock;
    bool interrupted = false;
    std::string why =
        net_system::TryConnect(addresses[i], sock, std::min(until, deadline), waker, &interrupted);
    if (why.empty()) return sock;
    // A wake ends the whole dial; otherwise the loop would go on to the next address.
    if (interrupted) return Error("dial tcp " + target + ": " + why);
    if (first.empty()) first = why;
  }
  return Error("dial tcp " + target + ": " + (first.empty() ? "no address" : first));
}

Result<TcpSocket> DialTcp(const std::string& host, const std::string& port,
                          std::chrono::milliseconds timeout, const Waker& waker) {
  // Fixed once for both steps: of a 10 s timeout, a 4 s lookup leaves 6 s to connect.
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  auto addresses = ResolveTcp(host, port, deadline, waker);
  if (!addresses) return addresses.error();
  return ConnectTcp(*addresses, JoinHostPort(host, port), deadline, waker);
}

std::string SocketErrorMessage(int error) {
  return SystemErrorText(error);
}

}  // namespace vrex::platform
