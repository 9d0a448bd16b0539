/*
 * Plays the server end of an HTTP/2 connection in memory, on an nghttp2 server session and without
 * a socket. Bytes from the client go in through Feed, which runs the callbacks that record
 * headers, bodies, resets, pings and window credit per stream or connection. The sending methods
 * only queue frames; Drain turns the queue into bytes and, while doing so, calls back into Read
 * for body data. A test therefore alternates Feed and Drain, carrying the bytes between the client
 * and this object.
 */
#include "tests/support/h2_peer.h"

#include <cstring>

namespace vrex::rpc::grpc::testing {

std::string PeerStream::Header(const std::string& name) const {
  // The first match wins when a name repeats, and a missing header looks the same as one with an
  // empty value.
  for (const auto& [k, v] : headers) {
    if (k == name) return v;
  }
  return "";
}

// The flag is only written into the header: the payload is appended as given, so a caller that
// sets it must pass bytes that are already compressed.
std::string FramedMessage(const std::string& payload, bool compressed) {
  std::string out(kMessageHeaderSize, '\0');
  WriteMessageHeader(out.data(), compressed, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

namespace {
// The entries point into `headers`, which must live until the submit call returns; without the
// no-copy flags nghttp2 then takes its own copy.
std::vector<nghttp2_nv> ToNv(const Headers& headers) {
  std::vector<nghttp2_nv> nv;
  for (const auto& [k, v] : headers) {
    nv.push_back({reinterpret_cast<uint8_t*>(const_cast<char*>(k.data())),
                  reinterpret_cast<uint8_t*>(const_cast<char*>(v.data())), k.size(), v.size(),
                  NGHTTP2_NV_FLAG_NONE});
  }
  return nv;
}
}  // namespace

struct H2Peer::Callbacks {
  static H2Peer& Self(void* p) { return *static_cast<H2Peer*>(p); }
  static int OnHeader(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t, void* p) {
    // Trailers arrive through this callback too, so they end up in the same list after the initial
    // headers.
    Self(p).streams[frame->hd.stream_id].headers.emplace_back(
        std::string(reinterpret_cast<const char*>(name), namelen),
        std::string(reinterpret_cast<const char*>(value), valuelen));
    return 0;
  }
  static int OnData(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len,
                    void* p) {
    // One DATA frame can be delivered in several chunks, hence the append.
    Self(p).streams[id].body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }
  static int OnFrame(nghttp2_session*, const nghttp2_frame* frame, void* p) {
    H2Peer& self = Self(p);
    // The type has to be checked first, because END_STREAM shares its bit with ACK: an
    // acknowledged PING or SETTINGS would otherwise mark stream 0 as ended.
    bool carries_stream = frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA;
    if (carries_stream && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM)) {
      self.streams[frame->hd.stream_id].ended = true;
    }
    if (frame->hd.type == NGHTTP2_RST_STREAM) {
      self.streams[frame->hd.stream_id].reset = frame->rst_stream.error_code;
    }
    if (frame->hd.type == NGHTTP2_PING && !(frame->hd.flags & NGHTTP2_FLAG_ACK)) self.pings++;
    if (frame->hd.type == NGHTTP2_WINDOW_UPDATE) {
      self.window_updates++;
      // Stream 0 collects the credit given to the whole connection.
      self.credit[frame->hd.stream_id] += frame->window_update.window_size_increment;
    }
    return 0;
  }
  static ssize_t Read(nghttp2_session*, int32_t id, uint8_t* buf, size_t length, uint32_t* flags,
                      nghttp2_data_source*, void* p) {
    H2Peer& self = Self(p);
    Outgoing& o = self.outgoing_[id];
    // With 10 bytes queued and a `length` of 4, successive calls copy 4, 4 and 2 bytes, and the
    // last one also reports the end. Empty data ends on the first call with 0 bytes.
    size_t n = std::min(length, o.data.size() - o.offset);
    std::memcpy(buf, o.data.data() + o.offset, n);
    o.offset += n;
    if (o.offset == o.data.size()) {
      // EOF alone closes the stream; with NO_END_STREAM the data is finished but the stream stays
      // open for trailers or more data.
      if (o.end_stream) {
        *flags |= NGHTTP2_DATA_FLAG_EOF;
      } else {
        *flags |= NGHTTP2_DATA_FLAG_EOF | NGHTTP2_DATA_FLAG_NO_END_STREAM;
      }
      if (o.trailers) {
        auto nv = ToNv(*o.trailers);
        nghttp2_submit_trailer(self.session_, id, nv.data(), nv.size());
      }
      // Must come last, since `o` refers to the erased entry.
      self.outgoing_.erase(id);
    }
    return static_cast<ssize_t>(n);
  }
};

H2Peer::H2Peer(bool auto_ping_ack) {
  nghttp2_session_callbacks* cbs;
  nghttp2_session_callbacks_new(&cbs);
  nghttp2_session_callbacks_set_on_header_callback(cbs, &Callbacks::OnHeader);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &Callbacks::OnData);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &Callbacks::OnFrame);
  nghttp2_option* opt;
  nghttp2_option_new(&opt);
  if (!auto_ping_ack) nghttp2_option_set_no_auto_ping_ack(opt, 1);
  // Whatever a test asks for goes out, also header blocks far larger than any sane service's.
  nghttp2_option_set_max_send_header_block_length(opt, size_t{1} << 31);
  // `this` becomes the callbacks' user pointer, so the object must stay at one address while the
  // session exists. The session copies the options and callbacks, which can then be freed.
  nghttp2_session_server_new2(&session_, cbs, this, opt);
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cbs);
  // A server's first frame must be SETTINGS; an empty one keeps the protocol defaults.
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
}

H2Peer::~H2Peer() {
  nghttp2_session_del(session_);
}

bool H2Peer::Feed(const std::string& bytes) {
  // The result is the number of bytes consumed, or negative on a fatal error, which the comparison
  // turns into false.
  ssize_t n = nghttp2_session_mem_recv(session_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                       bytes.size());
  return n == static_cast<ssize_t>(bytes.size());
}

std::string H2Peer::Drain() {
  std::string out;
  for (;;) {
    const uint8_t* data;
    // `data` is valid only until the next call, so it is copied at once. Zero also means that the
    // remaining data is waiting for flow-control window: feed the client's WINDOW_UPDATE and drain
    // again.
    ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  }
  return out;
}

void H2Peer::Respond(int32_t stream, const Headers& headers, bool end_stream) {
  auto nv = ToNv(headers);
  nghttp2_submit_headers(session_, end_stream ? NGHTTP2_FLAG_END_STREAM : NGHTTP2_FLAG_NONE, stream,
                         nullptr, nv.data(), nv.size(), nullptr);
}

void H2Peer::RespondRepeating(int32_t stream, const Headers& headers, const std::string& name,
                              const std::string& value, int count, bool end_stream) {
  // The no-copy flags below make nghttp2 keep bare pointers to these strings until the headers are
  // sent, so they are stored in the object. Both are pushed before the references are taken, so
  // that the second push can't invalidate the first reference.
  kept_.push_back(name);
  kept_.push_back(value);
  const std::string& n = kept_[kept_.size() - 2];
  const std::string& v = kept_.back();
  auto nv = ToNv(headers);
  nghttp2_nv repeated = {reinterpret_cast<uint8_t*>(const_cast<char*>(n.data())),
                         reinterpret_cast<uint8_t*>(const_cast<char*>(v.data())), n.size(),
                         v.size(), NGHTTP2_NV_FLAG_NO_COPY_NAME | NGHTTP2_NV_FLAG_NO_COPY_VALUE};
  nv.insert(nv.end(), static_cast<size_t>(count), repeated);
  nghttp2_submit_headers(session_, end_stream ? NGHTTP2_FLAG_END_STREAM : NGHTTP2_FLAG_NONE, stream,
                         nullptr, nv.data(), nv.size(), nullptr);
}

uint32_t H2Peer::ClientSetting(nghttp2_settings_id id) const {
  return nghttp2_session_get_remote_settings(session_, id);
}

void H2Peer::SendData(int32_t stream, const std::string& data, bool end_stream) {
  // A stream has a single entry, so earlier data on it must have gone out before this is called
  // again.
  outgoing_[stream] = Outgoing{data, 0, end_stream, std::nullopt};
  nghttp2_data_provider prd;
  prd.source.ptr = nullptr;
  prd.read_callback = &Callbacks::Read;
  nghttp2_submit_data(session_, end_stream ? NGHTTP2_FLAG_END_STREAM : NGHTTP2_FLAG_NONE, stream,
                      &prd);
}

void H2Peer::SendTrailers(int32_t stream, const Headers& trailers) {
  // Submitted now they would overtake data still queued: they follow it instead.
  if (auto it = outgoing_.find(stream); it != outgoing_.end()) {
    // Read submits them once the data is used up; that data must have been sent with `end_stream`
    // false, as trailers close the stream themselves.
    it->second.trailers = trailers;
    return;
  }
  auto nv = ToNv(trailers);
  nghttp2_submit_trailer(session_, stream, nv.data(), nv.size());
}

void H2Peer::Reset(int32_t stream, uint32_t code) {
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, stream, code);
}

void H2Peer::GoAway(int32_t last_stream, uint32_t code) {
  nghttp2_submit_goaway(session_, NGHTTP2_FLAG_NONE, last_stream, code, nullptr, 0);
}

}  // namespace vrex::rpc::grpc::testing
