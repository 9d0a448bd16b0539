#pragma once
// A scripted HTTP/2 server endpoint for tests of the client session: it reads the client's bytes,
// records what arrived, and answers exactly what the test tells it to. No sockets.
#include <nghttp2/nghttp2.h>

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/rpc/grpc/call_state.h"

namespace vrex::rpc::grpc::testing {

struct PeerStream {
  Headers headers;
  std::string body;
  bool ended = false;             // the client's END_STREAM arrived
  std::optional<uint32_t> reset;  // RST_STREAM code from the client
  std::string Header(const std::string& name) const;
};

class H2Peer {
 public:
  // `auto_ping_ack` false: the peer never answers pings.
  explicit H2Peer(bool auto_ping_ack = true);
  ~H2Peer();
  H2Peer(const H2Peer&) = delete;
  H2Peer& operator=(const H2Peer&) = delete;

  // Bytes from the client; false when the peer found them malformed.
  bool Feed(const std::string& bytes);
  // Bytes for the client.
  std::string Drain();

  void Respond(int32_t stream, const Headers& headers, bool end_stream = false);
  // `headers` and then `count` times the field `name: value`, which the encoder puts in its
  // table once and then sends as one byte each: a small block that decodes to a huge one.
  void RespondRepeating(int32_t stream, const Headers& headers, const std::string& name,
                        const std::string& value, int count, bool end_stream = false);
  void SendData(int32_t stream, const std::string& data, bool end_stream = false);
  void SendTrailers(int32_t stream, const Headers& trailers);
  void Reset(int32_t stream, uint32_t code);
  void GoAway(int32_t last_stream, uint32_t code = NGHTTP2_NO_ERROR);

  // A setting the client sent.
  uint32_t ClientSetting(nghttp2_settings_id id) const;

  std::map<int32_t, PeerStream> streams;
  int pings = 0;
  int window_updates = 0;
  // Flow-control credit the client's WINDOW_UPDATEs gave, per stream (0: the connection).
  std::map<int32_t, uint64_t> credit;

 private:
  struct Callbacks;
  struct Outgoing {
    std::string data;
    size_t offset = 0;
    bool end_stream = false;
    std::optional<Headers> trailers;  // go out once the data has
  };
  nghttp2_session* session_ = nullptr;
  std::map<int32_t, Outgoing> outgoing_;
  std::deque<std::string> kept_;  // header bytes the encoder reads in place
};

// Client-side framing of one message, as the application layer builds it.
std::string FramedMessage(const std::string& payload, bool compressed = false);

}  // namespace vrex::rpc::grpc::testing
