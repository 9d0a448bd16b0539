#pragma once
// The I/O side of one connection: the socket, TLS and the single I/O thread that moves bytes
// between them and the HTTP/2 session. Application threads start calls, queue messages and wait
// for answers here; every operation is thread-safe. The connection is made when the first call
// starts, not before.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "client/base/result.h"
#include "client/platform/net.h"
#include "client/rpc/grpc/call_state.h"
#include "client/rpc/grpc/config.h"
#include "client/rpc/grpc/proxy_config.h"
#include "client/rpc/grpc/session.h"
#include "client/rpc/grpc/status.h"
#include "client/rpc/grpc/tls.h"

namespace vrex::rpc::grpc {

struct CallOptions {
  // Time the whole call may take from its start, waiting for the connection included; none:
  // no limit.
  std::optional<std::chrono::milliseconds> timeout;
};

class Transport {
 public:
  // `route`: how the TCP connection is made, straight to the service (default) or through an
  // HTTP proxy.
  static Result<std::shared_ptr<Transport>> Create(std::string address, RootCertificates roots,
                                                   Config config, ProxyRoute route = {});
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  // Waits for the connection (making it on the first call), then starts the call with
  // `first_message` (an encoded message, or none) queued and, with `close_send`, the sending
  // side closed behind it.
  Result<std::shared_ptr<CallState>> StartCall(const std::string& path, const CallOptions& options,
                                               std::optional<std::string> first_message,
                                               bool close_send);
  // Queues an encoded message; waits while the call's send buffer is full. `more_follows`: the
  // caller sends again right away, so the I/O thread is not woken for this message until
  // kGatherBytes are queued (a message, a CloseSend or a Receive without it wakes it). Many
  // small messages then go out in a few large writes instead of one round of the I/O thread,
  // one TLS record and one system call each.
  RpcStatus Send(CallState& call, std::string message, bool more_follows = false);
  static constexpr size_t kGatherBytes = 64 << 10;
  void CloseSend(CallState& call);
  void Cancel(CallState& call, RpcStatus status);

  struct Received {
    std::optional<RawMessage> message;  // the next message, or none: the call has ended
    RpcStatus status;                   // the final status when no message
    std::string encoding;               // the service's message encoding
    bool next_ready = false;            // with a message: another one, or the end, is there too
  };
  // Waits for the next message or the end of the call.
  Received Receive(CallState& call);

  // Ends every call (Canceled) and the connection. Waits for the I/O thread.
  void Close();

  const std::string& address() const { return address_; }
  const Config& config() const { return config_; }

 private:
  enum class State { kIdle, kConnecting, kReady, kFailed, kClosed };

  Transport(std::string address, RootCertificates roots, Config config, ProxyRoute route,
            platform::Waker waker);
  void Wake();
  // Takes back pending wakes; on the I/O thread, after a wait that was woken.
  void TakeWakes();
  void Run();
  // The I/O loop once connected; returns the status that ended the connection.
  RpcStatus Pump(platform::TcpSocket& socket, TlsClient& tls);
  // Makes the connection: TCP to the service, then TLS over it.
  RpcStatus Connect(platform::TcpSocket& socket, std::optional<TlsClient>& tls);
  // TLS over `socket`, checking the service is `host` and agreed to HTTP/2.
  RpcStatus Handshake(platform::TcpSocket& socket, const std::string& host,
                      std::chrono::steady_clock::time_point deadline,
                      std::optional<TlsClient>& tls);
  bool Closing();
  RpcStatus Expired(CallState& call);

  const std::string address_;
  const RootCertificates roots_;
  const Config config_;
  const ProxyRoute route_;
  platform::Waker waker_;
  std::atomic<bool> wake_pending_{false};

  std::mutex mu_;
  std::condition_variable changed_;  // calls got data, space, or an end; the connection changed
  State state_ = State::kIdle;
  RpcStatus failure_;
  std::unique_ptr<Session> session_;
  int waiters_ = 0;                 // application threads waiting on `changed_`
  std::vector<CallWatch> watched_;  // the calls as a round of Pump found them
  std::mutex join_mu_;              // one Close at a time joins the I/O thread
  std::thread thread_;
};

}  // namespace vrex::rpc::grpc
