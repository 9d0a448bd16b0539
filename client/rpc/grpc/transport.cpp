#include "client/rpc/grpc/transport.h"

#include <algorithm>
#include <vector>

#include "client/base/host_port.h"
#include "client/rpc/grpc/proxy_tunnel.h"

namespace vrex::rpc::grpc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kReadBatch = 256 << 10;  // bytes read before the session sees them
// Bytes taken from the session per round: small, so that the answer to a ping (the service
// measures the connection with them to size its windows) never waits behind much data.
constexpr size_t kWriteBatch = 64 << 10;
constexpr size_t kRecord = 16 << 10;  // bytes per TLS write: one full record

RpcStatus ConnectionError(const std::string& text) {
  return MakeStatus(StatusCode::kUnavailable, "connection error: " + text);
}

RpcStatus ClosingStatus() {
  return MakeStatus(StatusCode::kCancelled, "grpc: the client connection is closing");
}

RpcStatus DeadlineStatus() {
  return MakeStatus(StatusCode::kDeadlineExceeded, "context deadline exceeded");
}

}  // namespace

Result<std::shared_ptr<Transport>> Transport::Create(std::string address, RootCertificates roots,
                                                     Config config, ProxyRoute route) {
  auto waker = platform::Waker::Create();
  if (!waker) return waker.error();
  return std::shared_ptr<Transport>(new Transport(std::move(address), std::move(roots), config,
                                                  std::move(route), std::move(*waker)));
}

Transport::Transport(std::string address, RootCertificates roots, Config config, ProxyRoute route,
                     platform::Waker waker)
    : address_(std::move(address)),
      roots_(std::move(roots)),
      config_(config),
      route_(std::move(route)),
      waker_(std::move(waker)) {}

Transport::~Transport() {
  Close();
}

void Transport::Wake() {
  if (!wake_pending_.exchange(true)) waker_.Wake();
}

void Transport::TakeWakes() {
  // Drained first, then cleared: a Wake in between finds the flag still set and writes nothing,
  // but the round that follows sees what it announced. The other order loses such a Wake and,
  // with the flag left set, every later one.
  waker_.Clear();
  wake_pending_ = false;
}

bool Transport::Closing() {
  std::lock_guard lk(mu_);
  return state_ == State::kClosed;
}

RpcStatus Transport::Expired(CallState& call) {
  session_->Cancel(call, DeadlineStatus());
  changed_.notify_all();
  Wake();
  return *call.response.status();
}

Result<std::shared_ptr<CallState>> Transport::StartCall(const std::string& path,
                                                        const CallOptions& options,
                                                        std::optional<std::string> first_message,
                                                        bool close_send) {
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;
  std::unique_lock lk(mu_);
  if (state_ == State::kIdle) {
    state_ = State::kConnecting;
    thread_ = std::thread([this] { Run(); });
  }
  while (state_ == State::kConnecting) {
    ++waiters_;
    bool timed_out = false;
    if (deadline) {
      timed_out = changed_.wait_until(lk, *deadline) == std::cv_status::timeout;
    } else {
      changed_.wait(lk);
    }
    --waiters_;
    if (timed_out && state_ == State::kConnecting) return DeadlineStatus().ToError();
  }
  if (state_ == State::kClosed) return ClosingStatus().ToError();
  if (state_ == State::kFailed) return failure_.ToError();

  auto call = std::make_shared<CallState>(path, config_.max_receive_message, deadline);
  if (first_message) {
    call->send.bytes = first_message->size();
    call->send.chunks.push_back(std::move(*first_message));
  }
  call->send.closed = close_send;
  RpcStatus started = session_->Start(call, Clock::now());
  if (!started.ok()) return started.ToError();
  lk.unlock();
  Wake();
  return call;
}

RpcStatus Transport::Send(CallState& call, std::string message, bool more_follows) {
  std::unique_lock lk(mu_);
  while (call.send.bytes >= config_.send_buffer && !call.response.ended()) {
    ++waiters_;
    bool timed_out = false;
    if (call.deadline) {
      timed_out = changed_.wait_until(lk, *call.deadline) == std::cv_status::timeout;
    } else {
      changed_.wait(lk);
    }
    --waiters_;
    if (timed_out && !call.response.ended()) return Expired(call);
  }
  if (call.response.ended()) {
    const RpcStatus& st = *call.response.status();
    if (!st.ok()) return st;
    return MakeStatus(StatusCode::kFailedPrecondition, "the service already ended the call");
  }
  if (call.send.closed) {
    return MakeStatus(StatusCode::kFailedPrecondition, "send after the sending side was closed");
  }
  call.send.bytes += message.size();
  call.send.chunks.push_back(std::move(message));
  session_->ResumeSend(call);
  const bool wake = !more_follows || call.send.bytes >= kGatherBytes;
  lk.unlock();
  if (wake) Wake();
  return RpcStatus{};
}

void Transport::CloseSend(CallState& call) {
  {
    std::lock_guard lk(mu_);
    if (call.send.closed) return;
    call.send.closed = true;
    session_->ResumeSend(call);
  }
  Wake();
}

void Transport::Cancel(CallState& call, RpcStatus status) {
  {
    std::lock_guard lk(mu_);
    // Also after the service's status: unread messages still hold flow-control credit.
    if (call.response.ended() && !call.response.HasMessage()) return;
    session_->Cancel(call, std::move(status));
    call.send.chunks.clear();  // nothing more of it will go out
    call.send.offset = 0;
    call.send.bytes = 0;
    changed_.notify_all();
  }
  Wake();
}

Transport::Received Transport::Receive(CallState& call) {
  std::unique_lock lk(mu_);
  // Gathered messages go out before waiting for an answer to them.
  if (call.send.bytes > 0) Wake();
  for (;;) {
    if (call.response.HasMessage()) {
      Received r;
      r.message = call.response.PopMessage();
      r.encoding = call.response.encoding();
      r.next_ready = call.response.HasMessage() || call.response.ended();
      session_->Consume(call, r.message->wire_size());
      bool wake = session_->WantsWrite();
      lk.unlock();
      if (wake) Wake();
      return r;
    }
    if (call.response.ended()) return Received{std::nullopt, *call.response.status(), {}};
    if (call.deadline && Clock::now() >= *call.deadline) {
      Expired(call);
      continue;
    }
    ++waiters_;
    if (call.deadline) {
      changed_.wait_until(lk, *call.deadline);
    } else {
      changed_.wait(lk);
    }
    --waiters_;
  }
}

void Transport::Close() {
  {
    std::lock_guard lk(mu_);
    if (state_ != State::kClosed) {
      state_ = State::kClosed;
      if (session_) session_->Shutdown(ClosingStatus());
      changed_.notify_all();
    }
  }
  Wake();
  std::lock_guard join(join_mu_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void Transport::Run() {
  platform::ShieldThreadFromBrokenPipe();  // every socket write of the connection is made here
  platform::TcpSocket socket;
  std::optional<TlsClient> tls;
  RpcStatus end = Connect(socket, tls);
  if (end.ok()) end = Pump(socket, *tls);
  std::lock_guard lk(mu_);
  if (state_ != State::kClosed) {
    state_ = State::kFailed;
    failure_ = end;
  }
  if (session_) session_->Fail(state_ == State::kClosed ? ClosingStatus() : end);
  changed_.notify_all();
}

RpcStatus Transport::Connect(platform::TcpSocket& socket, std::optional<TlsClient>& tls) {
  auto target = SplitHostPort(address_);
  if (!target) return ConnectionError("dial tcp " + address_ + ": " + target.error().message());
  if (!target->port) return ConnectionError("dial tcp " + address_ + ": missing port in address");
  const std::string& host = target->host;
  const std::string& port = *target->port;
  // Resolving, connecting and the handshake share one time limit.
  const auto deadline = Clock::now() + config_.connect_timeout;
  // Through a proxy, the socket leads to the service once CONNECT succeeded; TLS below is the
  // same either way and checks the service's name, never the proxy's.
  if (!route_.refusal.empty()) return ConnectionError(route_.refusal);
  auto connected =
      route_.server ? DialThroughProxy(*route_.server, host, port, config_.connect_timeout, waker_)
                    : platform::DialTcp(host, port, config_.connect_timeout, waker_);
  if (Closing()) return ClosingStatus();
  if (!connected) return ConnectionError(connected.error().message());
  socket = std::move(*connected);

  RpcStatus secured = Handshake(socket, host, deadline, tls);
  if (!secured.ok()) return secured;

  std::lock_guard lk(mu_);
  if (state_ == State::kClosed) return ClosingStatus();
  session_ = std::make_unique<Session>(config_, address_, Clock::now());
  state_ = State::kReady;
  changed_.notify_all();
  return RpcStatus{};
}

RpcStatus Transport::Handshake(platform::TcpSocket& socket, const std::string& host,
                               Clock::time_point deadline, std::optional<TlsClient>& tls) {
  auto made = TlsClient::Create(roots_, host, socket.handle());
  if (!made) return ConnectionError(made.error().message());
  tls.emplace(std::move(*made));
  for (;;) {
    TlsClient::Io io = tls->Handshake();
    if (io == TlsClient::Io::kDone) break;
    if (io == TlsClient::Io::kError || io == TlsClient::Io::kClosed) {
      return ConnectionError(tls->error());
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return ConnectionError("tls: handshake timed out");
    auto ev = platform::WaitForSocket(socket, io == TlsClient::Io::kWantRead,
                                      io == TlsClient::Io::kWantWrite, waker_, left);
    if (!ev) return ConnectionError(ev.error().message());
    if (ev->woken) {
      TakeWakes();
      if (Closing()) return ClosingStatus();
    }
  }
  // Without "h2" agreed the service would not understand a word of what follows.
  if (tls->alpn() != "h2") {
    return ConnectionError(
        "tls: the service did not select the application protocol \"h2\"" +
        (tls->alpn().empty() ? std::string() : " (it chose \"" + tls->alpn() + "\")"));
  }
  return RpcStatus{};
}

RpcStatus Transport::Pump(platform::TcpSocket& socket, TlsClient& tls) {
  std::vector<char> in(kReadBatch);
  std::string out;
  size_t written = 0;
  for (;;) {
    // Read whatever TLS has for us, up to a batch.
    size_t got = 0;
    TlsClient::Io rio = TlsClient::Io::kWantRead;
    while (got < in.size()) {
      size_t n = 0;
      rio = tls.Read(in.data() + got, in.size() - got, &n);
      if (rio != TlsClient::Io::kDone) break;
      got += n;
    }
    const bool read_failed = rio == TlsClient::Io::kClosed || rio == TlsClient::Io::kError;

    // Hand it to the session, let time pass, take what the session has to send.
    bool finished = false;
    bool closing = false;
    size_t produced = 0;
    std::optional<Clock::time_point> timer;
    RpcStatus failure;
    {
      std::lock_guard lk(mu_);
      const auto now = Clock::now();
      // Waiting threads are woken only for what they wait for: most rounds of a large message
      // bring part of it and change nothing they look at.
      if (waiters_ > 0) session_->Watch(watched_);
      if (got > 0) session_->Receive(in.data(), got, now);
      if (read_failed) session_->Fail(ConnectionError(tls.error()));
      session_->Tick(now);
      if (written == out.size()) {
        out.clear();
        written = 0;
        session_->Produce(out, kWriteBatch);
        produced = out.size();
      }
      if (waiters_ > 0 && (watched_.empty() || session_->WatchChanged(watched_))) {
        changed_.notify_all();
      }
      watched_.clear();  // no call kept alive by the watch
      finished = session_->Finished();
      if (session_->failure()) failure = *session_->failure();
      closing = state_ == State::kClosed;
      timer = session_->NextTimer();
    }

    // Write as much as the socket takes.
    TlsClient::Io wio = TlsClient::Io::kDone;
    while (written < out.size()) {
      size_t n = 0;
      wio = tls.Write(out.data() + written, std::min(out.size() - written, kRecord), &n);
      if (wio != TlsClient::Io::kDone) break;
      written += n;
    }
    if (wio == TlsClient::Io::kError || wio == TlsClient::Io::kClosed) {
      return ConnectionError(tls.error());
    }
    const bool drained = written == out.size();
    if (closing) {
      // Best effort: what fits in the socket now (GOAWAY, resets) goes; nothing waits. A
      // connection that already failed gets no goodbye.
      if (drained && !read_failed) tls.Shutdown();
      return ClosingStatus();
    }
    if (finished && (drained || !failure.ok())) {
      return failure.ok() ? ConnectionError("connection closed") : failure;
    }

    // More is ready without waiting: a full read batch, or a fresh batch fully written.
    if (got == in.size() || (drained && produced > 0)) continue;

    std::chrono::milliseconds wait{-1};
    if (timer) {
      wait = std::max(std::chrono::milliseconds(0),
                      std::chrono::ceil<std::chrono::milliseconds>(*timer - Clock::now()));
    }
    const bool want_write =
        (!drained && wio == TlsClient::Io::kWantWrite) || rio == TlsClient::Io::kWantWrite;
    auto ev = platform::WaitForSocket(socket, /*want_read=*/true, want_write, waker_, wait);
    if (!ev) return ConnectionError(ev.error().message());
    if (ev->woken) TakeWakes();
  }
}

}  // namespace vrex::rpc::grpc
