#pragma once
// The client side of one HTTP/2 connection carrying gRPC calls, without any I/O: received bytes
// go in through Receive, bytes to send come out of Produce, and time passes through Tick. It is
// not thread-safe; the connection calls it under its lock.
#include <nghttp2/nghttp2.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/rpc/grpc/call_state.h"
#include "client/rpc/grpc/config.h"
#include "client/rpc/grpc/status.h"

namespace vrex::rpc::grpc {

// What a thread waiting on a call looks at: a message to take, the call's end, its bytes still
// to send. The connection wakes the waiting threads only when this changed for some call.
struct CallWatch {
  std::shared_ptr<CallState> call;
  bool message = false;
  bool ended = false;
  size_t unsent = 0;
  bool operator==(const CallWatch&) const = default;
};

class Session {
 public:
  using Clock = std::chrono::steady_clock;

  // `authority` is the service address ("host:port"). Queues the connection preface and the
  // settings (receive windows) at once.
  Session(const Config& config, std::string authority, Clock::time_point now);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Received bytes. A non-OK status means the connection is broken; every call has then ended.
  RpcStatus Receive(const char* data, size_t size, Clock::time_point now);
  // Appends bytes to send to `out` until it holds about `limit` bytes or nothing is left.
  void Produce(std::string& out, size_t limit);
  bool WantsWrite() const;

  // Starts a call: its request headers, then whatever the call's send queue holds.
  RpcStatus Start(const std::shared_ptr<CallState>& call, Clock::time_point now);
  // The call's send queue grew or was closed.
  void ResumeSend(CallState& call);
  // Ends the call from this side with `status` and resets its stream.
  void Cancel(CallState& call, RpcStatus status);
  // The application took `bytes` of the call's received data: the service may send more.
  void Consume(CallState& call, size_t bytes);

  // Expires calls past their deadline and runs the keep-alive.
  void Tick(Clock::time_point now);
  // When Tick next has something to do.
  std::optional<Clock::time_point> NextTimer() const;

  // Fills `out` with every call's CallWatch (reusing its memory).
  void Watch(std::vector<CallWatch>& out) const;
  // Whether a call watched in `before` (by Watch) now looks different, or calls were added.
  bool WatchChanged(const std::vector<CallWatch>& before) const;

  // New calls may start: no GOAWAY received and the connection is usable.
  bool Accepting() const;
  // The connection has nothing more to do (failed, or closed by both sides after a GOAWAY).
  bool Finished() const;
  // The connection was lost: every call ends with `status`.
  void Fail(const RpcStatus& status);
  // Says goodbye (GOAWAY) and ends every call with `status`.
  void Shutdown(const RpcStatus& status);
  const std::optional<RpcStatus>& failure() const { return failure_; }

 private:
  struct Callbacks;

  CallState* FindCall(int32_t stream_id);
  void Release(CallState& call);  // returns flow-control credit of data nobody will read
  // Credit for `bytes` the application took (or nobody will read) on the call's stream and the
  // connection: gathered into steps, or sent at once with `now`.
  void ReturnCredit(CallState& call, size_t bytes, bool now);
  // Connection credit for `bytes` of data no call holds, sent at once with what was gathered.
  void ReturnConnectionCredit(size_t bytes);
  void Sweep();  // resets the streams of calls that ended while still open

  Config config_;
  std::string authority_;
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, std::shared_ptr<CallState>> calls_;
  std::optional<RpcStatus> failure_;
  bool goaway_received_ = false;
  int32_t goaway_last_stream_ = 0;  // the last stream the service's GOAWAY still serves
  Clock::time_point last_activity_;
  std::optional<Clock::time_point> ping_sent_;
  size_t connection_credit_due_ = 0;  // credit taken, not yet returned to the connection
};

}  // namespace vrex::rpc::grpc
