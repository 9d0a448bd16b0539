#include "client/rpc/grpc/session.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vrex::rpc::grpc {

namespace {

// "grpc-timeout": at most eight digits and the finest unit that fits.
std::string TimeoutText(Session::Clock::duration left) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  if (ns < 1) ns = 1;
  constexpr int64_t kMax = 99999999;
  struct Unit {
    int64_t ns;
    char name;
  };
  constexpr Unit kUnits[] = {{1, 'n'},          {1000, 'u'},        {1000000, 'm'},
                             {1000000000, 'S'}, {60000000000, 'M'}, {3600000000000, 'H'}};
  // Tries the units from the finest up. 15 s is 15,000,000,000 ns, too long for eight digits, so
  // the next unit gives 15,000,000 and the text "15000000u".
  for (const Unit& u : kUnits) {
    // Rounds up, so the service is not told less time than is left: 100,000,001 ns becomes
    // 100001u, not 100000u.
    int64_t v = (ns + u.ns - 1) / u.ns;
    if (v <= kMax) return std::to_string(v) + u.name;
  }
  return std::to_string(kMax) + 'H';
}

// The result only points at the two strings. nghttp2 copies them during nghttp2_submit_request, so
// they must live until that call returns.
nghttp2_nv Header(std::string_view name, std::string_view value) {
  return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(),
                    value.size(), NGHTTP2_NV_FLAG_NONE};
}

// Credit taken by the application goes back in steps of 1/kCreditSteps of a window.
constexpr uint32_t kCreditSteps = 16;

RpcStatus ConnectionError(std::string text) {
  return MakeStatus(StatusCode::kUnavailable, "connection error: " + text);
}

}  // namespace

struct Session::Callbacks {
  static Session& Self(void* user_data) { return *static_cast<Session*>(user_data); }

  static int OnBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS) return 0;
    if (CallState* call = Self(user_data).FindCall(frame->hd.stream_id)) {
      // One stream can carry several header blocks, such as the response headers and then the
      // trailers. Each starts from zero, so the fields and size of the block before don't count
      // again.
      call->header_block.clear();
      call->header_block_size = 0;
    }
    return 0;
  }

  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t,
                      void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS) return 0;
    Session& self = Self(user_data);
    CallState* call = self.FindCall(frame->hd.stream_id);
    if (call == nullptr || call->response.ended()) return 0;
    // A few bytes of HPACK can stand for kilobytes of header: the decoded size is what counts.
    call->header_block_size += namelen + valuelen + 32;
    // A field counts its name, its value and the 32 bytes that HTTP/2 adds per entry. At a limit
    // of 65536, fields with 6-byte names and 3000-byte values take 3038 each: 21 of them fit
    // (63798), the 22nd goes over.
    if (call->header_block_size > self.config_.max_header_list) {
      call->header_block.clear();
      call->header_block.shrink_to_fit();
      call->response.Fail(MakeStatus(StatusCode::kResourceExhausted,
                                     "the service sent a header block larger than the limit of " +
                                         std::to_string(self.config_.max_header_list) + " bytes"));
      call->reset_sent = true;  // the HTTP/2 layer resets the stream for the failure below
      // Makes nghttp2 reset this one stream and carry on; NGHTTP2_ERR_CALLBACK_FAILURE would fail
      // the whole receive and with it every call.
      return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    }
    call->header_block.emplace_back(std::string(reinterpret_cast<const char*>(name), namelen),
                                    std::string(reinterpret_cast<const char*>(value), valuelen));
    return 0;
  }

  static int OnFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    Session& self = Self(user_data);
    switch (frame->hd.type) {
      case NGHTTP2_HEADERS:
        if (CallState* call = self.FindCall(frame->hd.stream_id)) {
          call->response.OnHeaders(call->header_block,
                                   (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0);
          call->header_block.clear();
        }
        break;
      case NGHTTP2_PING:
        if (frame->hd.flags & NGHTTP2_FLAG_ACK) self.ping_sent_.reset();
        break;
      case NGHTTP2_GOAWAY:
        self.goaway_received_ = true;
        // Needed by OnStreamClose. nghttp2 reports the frame first and then closes the streams
        // above this ID with REFUSED_STREAM.
        self.goaway_last_stream_ = frame->goaway.last_stream_id;
        break;
      case NGHTTP2_RST_STREAM:
        if (CallState* call = self.FindCall(frame->hd.stream_id)) call->reset_received = true;
        break;
      default:
        break;
    }
    return 0;
  }

  static int OnDataChunk(nghttp2_session*, uint8_t, int32_t stream_id, const uint8_t* data,
                         size_t len, void* user_data) {
    Session& self = Self(user_data);
    CallState* call = self.FindCall(stream_id);
    if (call == nullptr) {
      self.ReturnConnectionCredit(len);
      return 0;
    }
    call->unconsumed += len;
    call->response.OnData(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static int OnStreamClose(nghttp2_session*, int32_t stream_id, uint32_t error_code,
                           void* user_data) {
    Session& self = Self(user_data);
    auto it = self.calls_.find(stream_id);
    if (it == self.calls_.end()) return 0;
    std::shared_ptr<CallState> call = it->second;
    if (error_code != NGHTTP2_NO_ERROR && !call->reset_received) {
      // Not the service's reset: its GOAWAY refused the stream, or this side reset it for a
      // protocol error of the service.
      if (error_code == NGHTTP2_REFUSED_STREAM && self.goaway_received_ &&
          stream_id > self.goaway_last_stream_) {
        call->response.Fail(MakeStatus(StatusCode::kUnavailable,
                                       "the service refused the call: it is closing the "
                                       "connection (GOAWAY)"));
      } else {
        call->response.Fail(MakeStatus(StatusCode::kInternal,
                                       std::string("the client reset the stream: the service broke "
                                                   "the HTTP/2 protocol (") +
                                           nghttp2_http2_strerror(error_code) + ")"));
      }
    }
    call->response.OnStreamClose(error_code);
    self.calls_.erase(it);
    // Data nobody will read any more still holds connection credit.
    if (call->response.ended() && !call->response.HasMessage() && call->unconsumed > 0) {
      self.ReturnConnectionCredit(call->unconsumed);
      call->unconsumed = 0;
    }
    return 0;
  }

  // nghttp2 calls this from Produce when it can send DATA on the stream. It copies across chunk
  // borders, with q.offset marking the place in the front chunk: 100005 bytes taken 16384 at a
  // time make six full reads and one of 1701.
  static ssize_t ReadData(nghttp2_session*, int32_t, uint8_t* buf, size_t length,
                          uint32_t* data_flags, nghttp2_data_source* source, void*) {
    auto* call = static_cast<CallState*>(source->ptr);
    SendQueue& q = call->send;
    size_t copied = 0;
    while (copied < length && !q.chunks.empty()) {
      const std::string& front = q.chunks.front();
      size_t n = std::min(length - copied, front.size() - q.offset);
      std::memcpy(buf + copied, front.data() + q.offset, n);
      copied += n;
      q.offset += n;
      if (q.offset == front.size()) {
        q.chunks.pop_front();
        q.offset = 0;
      }
    }
    q.bytes -= copied;
    // Must come before the check for zero bytes: a queue closed after it ran dry has nothing to
    // copy, yet the stream still has to be ended with an empty frame. Treated as deferred, the
    // request would stay open.
    if (q.chunks.empty() && q.closed) {
      *data_flags |= NGHTTP2_DATA_FLAG_EOF;
      q.end_sent = true;
      return static_cast<ssize_t>(copied);
    }
    if (copied == 0) {
      q.deferred = true;
      return NGHTTP2_ERR_DEFERRED;
    }
    return static_cast<ssize_t>(copied);
  }
};

Session::Session(const Config& config, std::string authority, Clock::time_point now)
    : config_(config), authority_(std::move(authority)), last_activity_(now) {
  nghttp2_session_callbacks* cbs = nullptr;
  nghttp2_session_callbacks_new(&cbs);
  nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, &Callbacks::OnBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(cbs, &Callbacks::OnHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &Callbacks::OnFrameRecv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &Callbacks::OnDataChunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &Callbacks::OnStreamClose);
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  // Flow-control credit goes back only when the application has taken the data, so a slow
  // reader holds at most one window of data in memory; this side decides when (ReturnCredit).
  nghttp2_option_set_no_auto_window_update(opt, 1);
  // nghttp2 copies the callbacks and options, so both can be deleted at once. It keeps `this`, so
  // the Session must stay at its address.
  nghttp2_session_client_new2(&session_, cbs, this, opt);
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cbs);

  nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
      {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, config_.stream_window},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<uint32_t>(config_.max_header_list)},
  };
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  // Stream 0 stands for the connection. The initial window setting covers streams only, so without
  // this the connection would stay at the protocol's 65535 bytes for all calls together.
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0,
                                        static_cast<int32_t>(config_.connection_window));
}

Session::~Session() {
  nghttp2_session_del(session_);
}

CallState* Session::FindCall(int32_t stream_id) {
  auto it = calls_.find(stream_id);
  return it == calls_.end() ? nullptr : it->second.get();
}

RpcStatus Session::Receive(const char* data, size_t size, Clock::time_point now) {
  if (failure_) return *failure_;
  if (size > 0) {
    last_activity_ = now;
    ping_sent_.reset();  // anything received shows the connection is alive
  }
  ssize_t n = nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(data), size);
  if (n < 0) {
    Fail(ConnectionError(std::string("http2: ") + nghttp2_strerror(static_cast<int>(n))));
    return *failure_;
  }
  // Callbacks erase from calls_ while nghttp2 runs, so the loop over it has to wait until here.
  Sweep();
  return RpcStatus{};
}

void Session::Produce(std::string& out, size_t limit) {
  while (!failure_ && out.size() < limit) {
    const uint8_t* data = nullptr;
    ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n < 0) {
      Fail(ConnectionError(std::string("http2: ") + nghttp2_strerror(static_cast<int>(n))));
      return;
    }
    if (n == 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  }
  // After a GOAWAY (either way) the session winds down; calls it never finished are lost.
  if (!failure_ && !calls_.empty() && Finished()) Fail(ConnectionError("connection closed"));
}

bool Session::WantsWrite() const {
  return !failure_ && nghttp2_session_want_write(session_) != 0;
}

RpcStatus Session::Start(const std::shared_ptr<CallState>& call, Clock::time_point now) {
  if (failure_) return *failure_;
  if (!Accepting()) return ConnectionError("the service is closing the connection");
  std::string timeout;
  if (call->deadline) timeout = TimeoutText(*call->deadline - now);
  std::vector<nghttp2_nv> nva = {
      Header(":method", "POST"),         Header(":scheme", "https"),
      Header(":path", call->path),       Header(":authority", authority_),
      Header("te", "trailers"),          Header("content-type", "application/grpc"),
      Header("grpc-encoding", "snappy"), Header("grpc-accept-encoding", "snappy"),
  };
  if (!timeout.empty()) nva.push_back(Header("grpc-timeout", timeout));
  nghttp2_data_provider provider;
  // A raw pointer that ReadData follows; the shared_ptr put into calls_ below keeps it valid while
  // the stream is open.
  provider.source.ptr = call.get();
  provider.read_callback = &Callbacks::ReadData;
  int32_t id =
      nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), &provider, call.get());
  if (id < 0) {
    if (id == NGHTTP2_ERR_STREAM_ID_NOT_AVAILABLE) {
      return ConnectionError("no more streams on this connection");
    }
    return MakeStatus(StatusCode::kInternal,
                      std::string("http2: ") + nghttp2_strerror(static_cast<int>(id)));
  }
  // The request is only queued so far. The ID and the map entry must be in place before the next
  // Produce or Receive, as callbacks look calls up by them.
  call->stream_id = id;
  calls_[id] = call;
  return RpcStatus{};
}

void Session::ResumeSend(CallState& call) {
  if (failure_ || call.stream_id == 0 || !call.send.deferred) return;
  call.send.deferred = false;
  nghttp2_session_resume_data(session_, call.stream_id);
}

void Session::Cancel(CallState& call, RpcStatus status) {
  call.response.Cancel(std::move(status));
  if (failure_) return;
  // The stream may have closed already, with unread messages still holding credit. Sweep no longer
  // sees such a call, so its credit is returned here.
  Release(call);
  Sweep();
}

void Session::Consume(CallState& call, size_t bytes) {
  if (failure_ || call.stream_id == 0) return;
  bytes = std::min(bytes, call.unconsumed);
  call.unconsumed -= bytes;
  ReturnCredit(call, bytes, false);
  Release(call);
}

void Session::Release(CallState& call) {
  if (call.unconsumed == 0 || !call.response.ended() || call.response.HasMessage()) return;
  size_t bytes = call.unconsumed;
  call.unconsumed = 0;
  ReturnCredit(call, bytes, true);
}

void Session::ReturnCredit(CallState& call, size_t bytes, bool now) {
  // In steps of a sixteenth of each window: a service that waits for credit never waits on more
  // than that, and a large transfer costs one WINDOW_UPDATE pair per step, not one per message.
  call.credit_due += bytes;
  if (call.credit_due > 0 && (now || call.credit_due >= config_.stream_window / kCreditSteps)) {
    nghttp2_submit_window_update(session_, NGHTTP2_FLAG_NONE, call.stream_id,
                                 static_cast<int32_t>(call.credit_due));
    call.credit_due = 0;
  }
  connection_credit_due_ += bytes;
  if (now || connection_credit_due_ >= config_.connection_window / kCreditSteps) {
    ReturnConnectionCredit(0);
  }
}

void Session::ReturnConnectionCredit(size_t bytes) {
  connection_credit_due_ += bytes;
  if (connection_credit_due_ == 0) return;
  nghttp2_submit_window_update(session_, NGHTTP2_FLAG_NONE, 0,
                               static_cast<int32_t>(connection_credit_due_));
  connection_credit_due_ = 0;
}

void Session::Sweep() {
  for (auto& [id, call] : calls_) {
    if (!call->response.ended() || call->reset_sent) continue;
    Release(*call);
    // The service has finished but this side has not: nothing more is wanted on the stream.
    // Or this side gave up: tell the service.
    uint32_t code = call->response.remote_ended() ? NGHTTP2_NO_ERROR : NGHTTP2_CANCEL;
    // Only queues the frame. OnStreamClose, which erases from calls_, runs later from Produce, so
    // the loop's iterators stay valid.
    nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, id, code);
    call->reset_sent = true;
  }
}

void Session::Tick(Clock::time_point now) {
  if (failure_) return;
  bool expired = false;
  for (auto& [id, call] : calls_) {
    // The equal case matches NextTimer, which returns the deadline itself: a caller waking exactly
    // then must find it expired, or it would wake again at once.
    if (call->deadline && *call->deadline <= now && !call->response.ended()) {
      call->response.Fail(MakeStatus(StatusCode::kDeadlineExceeded, "context deadline exceeded"));
      expired = true;
    }
  }
  if (expired) Sweep();
  // One ping at a time. With a keepalive_time of 24 s and a keepalive_timeout of 20 s, silence
  // from 0 brings a ping at 24 and the failure at 44.
  if (ping_sent_) {
    if (now - *ping_sent_ >= config_.keepalive_timeout) {
      Fail(ConnectionError("keep-alive ping not answered"));
    }
  } else if (now - last_activity_ >= config_.keepalive_time) {
    nghttp2_submit_ping(session_, NGHTTP2_FLAG_NONE, nullptr);
    ping_sent_ = now;
  }
}

std::optional<Session::Clock::time_point> Session::NextTimer() const {
  if (failure_) return std::nullopt;
  Clock::time_point next = ping_sent_ ? *ping_sent_ + config_.keepalive_timeout
                                      : last_activity_ + config_.keepalive_time;
  for (const auto& [id, call] : calls_) {
    if (call->deadline && !call->response.ended()) next = std::min(next, *call->deadline);
  }
  return next;
}

bool Session::Accepting() const {
  return !failure_ && !goaway_received_ && !Finished();
}

bool Session::Finished() const {
  return failure_.has_value() ||
         (nghttp2_session_want_read(session_) == 0 && nghttp2_session_want_write(session_) == 0);
}

void Session::Fail(const RpcStatus& status) {
  // The first failure is kept. nghttp2 still holds raw pointers to the calls dropped below, but
  // with failure_ set it is not run again, so they are not followed.
  if (!failure_) failure_ = status;
  for (auto& [id, call] : calls_) call->response.Fail(status);
  calls_.clear();
}

void Session::Shutdown(const RpcStatus& status) {
  if (failure_) return;
  for (auto& [id, call] : calls_) call->response.Fail(status);
  Sweep();
  // failure_ stays empty so that Produce can still hand out the resets and this GOAWAY; after that
  // Finished is true.
  nghttp2_session_terminate_session(session_, NGHTTP2_NO_ERROR);
}

namespace {

CallWatch WatchOf(const std::shared_ptr<CallState>& call) {
  return {call, call->response.HasMessage(), call->response.ended(), call->send.bytes};
}

}  // namespace

void Session::Watch(std::vector<CallWatch>& out) const {
  out.clear();
  for (const auto& [id, call] : calls_) out.push_back(WatchOf(call));
}

bool Session::WatchChanged(const std::vector<CallWatch>& before) const {
  // A call that left the session was watched all the same: its end shows in its own state.
  if (calls_.size() > before.size()) return true;
  // Each entry holds its call by shared_ptr, so it can be looked at after calls_ dropped it. If
  // one call ends and another starts, the sizes match but the ended one differs.
  for (const CallWatch& watched : before) {
    if (WatchOf(watched.call) != watched) return true;
  }
  return false;
}

}  // namespace vrex::rpc::grpc
