#pragma once
// A scripted HTTP/2 service over TLS on 127.0.0.1 for tests of the connection (and, through the
// `grpc-test-peer` program, of the client): it answers every call it is sent the same way and
// can misbehave as hostile or broken services do. Connections are served one at a time on a
// thread of its own, which ends by itself once the given number of connections are over or
// nobody connects for a while.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "client/rpc/grpc/call_state.h"

namespace vrex::rpc::grpc::testing {

struct TlsPeerScript {
  std::string cert_file;  // the service's certificate chain (PEM)
  std::string key_file;
  bool alpn_h2 = true;  // false: the handshake agrees on no application protocol
  // After the handshake: read and drop everything until the client goes away, sending nothing
  // at all (no settings, no ping acknowledgement, no answer).
  bool silent = false;
  // The answer to every call: response headers, one message body (already framed; none when
  // empty) and trailers. Without trailers the body ends the stream, as an HTTP proxy's own
  // answer (an error page) does.
  Headers headers = {{":status", "200"}, {"content-type", "application/grpc"}};
  std::string body;
  Headers trailers = {{"grpc-status", "0"}};
  // Answer once a call's request body holds this many bytes, without waiting for its end, as a
  // proxy with a size limit does; 0: once the client ended its side.
  size_t answer_at_body = 0;
  // Instead of answering, reset the stream with this HTTP/2 error code.
  std::optional<uint32_t> reset_code;
  // Informational (103) header blocks sent before the answer, and a header of `bomb_bytes`
  // bytes repeated `bomb_count` times in each of them and in the response headers: a table
  // entry the HPACK encoder then sends as one byte per repeat.
  int informational = 0;
  size_t bomb_bytes = 0;
  int bomb_count = 0;
  // After the answer: reset the TCP connection (SO_LINGER 0) instead of waiting for the client
  // to close it; up to `reset_delay` later, a different time for each connection, so that the
  // reset meets the client at different points of its closing.
  bool reset_after_answer = false;
  std::chrono::microseconds reset_delay{0};
  int connections = 1;                    // connections served before the thread ends
  std::chrono::milliseconds idle{20000};  // the thread ends when nobody connects this long
};

class TlsPeer {
 public:
  explicit TlsPeer(TlsPeerScript script);
  ~TlsPeer();  // waits for the thread
  TlsPeer(const TlsPeer&) = delete;
  TlsPeer& operator=(const TlsPeer&) = delete;

  std::string address() const { return "localhost:" + std::to_string(port_); }
  int port() const { return port_; }
  int served() const { return served_; }          // connections whose call was answered so far
  int handshakes() const { return handshakes_; }  // connections whose TLS handshake completed
  // Waits until the thread has served all its connections (the count is taken after each one is
  // closed, which may be after the client already has its answer), then counts them.
  int WaitServed();

 private:
  void Serve();
  void ServeOne(int fd, void* ctx, int index);

  TlsPeerScript script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<int> served_{0};
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

}  // namespace vrex::rpc::grpc::testing
