/*
 * Plays a TLS server on loopback whose behaviour a script decides. The constructor opens the port
 * and starts a thread, which serves the scripted connections one after another. For each, TLS
 * carries bytes between the client and an H2Peer, which does the HTTP/2 framing, and a stream is
 * answered once it is ready. The counters belong to that thread until it is joined, as WaitServed
 * does before it reads one.
 */
#include "tests/support/tls_peer.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "tests/support/h2_peer.h"

namespace vrex::rpc::grpc::testing {

namespace {

int SelectH2(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
             unsigned int inlen, void*) {
  // ALPN names carry a length byte in front. The array is static because `out` may point into it
  // after this function returns.
  static const unsigned char kH2[] = {2, 'h', '2'};
  unsigned char* chosen = nullptr;
  if (SSL_select_next_proto(&chosen, outlen, kH2, sizeof kH2, in, inlen) !=
      OPENSSL_NPN_NEGOTIATED) {
    // Without a common protocol the handshake goes on with no ALPN answer instead of failing.
    return SSL_TLSEXT_ERR_NOACK;
  }
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

bool WriteAll(SSL* ssl, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
    // Also reached when the socket's send timeout passes, so a client that stops reading can't
    // block the peer for good.
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

TlsPeer::TlsPeer(TlsPeerScript script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The port stays 0, so the system picks a free one, and getsockname then tells which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  ::listen(listener_, 16);
  // Started last, because Serve uses the listener at once. The socket already listens by then, so
  // a client may connect as soon as the constructor returns.
  thread_ = std::thread([this] { Serve(); });
}

TlsPeer::~TlsPeer() {
  // Joined before the listener is closed, since Serve still polls it. This can take as long as the
  // script's idle time when no further client comes.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

int TlsPeer::WaitServed() {
  // After the join the count is final; a second call finds nothing to join and gives the same
  // number.
  if (thread_.joinable()) thread_.join();
  return served_;
}

void TlsPeer::Serve() {
  // A client that went away must not end the test with SIGPIPE on the peer's side.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate_chain_file(ctx, script_.cert_file.c_str());
  SSL_CTX_use_PrivateKey_file(ctx, script_.key_file.c_str(), SSL_FILETYPE_PEM);
  if (script_.alpn_h2) SSL_CTX_set_alpn_select_cb(ctx, &SelectH2, nullptr);
  for (int i = 0; i < script_.connections; i++) {
    pollfd p{listener_, POLLIN, 0};
    // No client within the idle time ends the serving, so a test that makes fewer connections than
    // scripted still gets its thread back.
    if (::poll(&p, 1, static_cast<int>(script_.idle.count())) != 1) break;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ServeOne(fd, ctx, i);
  }
  SSL_CTX_free(ctx);
}

void TlsPeer::ServeOne(int fd, void* ctx, int index) {
  timeval tv{10, 0};  // a client that goes quiet is given up
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx));
  SSL_set_fd(ssl, fd);
  bool reset = false;
  const bool accepted = SSL_accept(ssl) == 1;
  if (accepted) handshakes_++;
  // The handshake is completed but no HTTP/2 byte is ever sent. Input is thrown away until the
  // client closes or stays quiet for ten seconds.
  if (accepted && script_.silent) {
    char buf[4096];
    while (SSL_read(ssl, buf, sizeof buf) > 0) {
    }
  } else if (accepted) {
    H2Peer peer;
    // Streams stay in the peer's map after their answer, so this set keeps each from being
    // answered again on the next read.
    std::set<int32_t> answered;
    char buf[16384];
    // What the peer has queued from the start goes out before anything is read.
    bool open = WriteAll(ssl, peer.Drain());
    while (open && !reset) {
      int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0 || !peer.Feed(std::string(buf, static_cast<size_t>(n)))) break;
      for (auto& [id, stream] : peer.streams) {
        // Allows an answer in the middle of an upload: with answer_at_body 10, a stream qualifies
        // once 10 body bytes have arrived, even if the client hasn't ended it.
        const bool limit_reached =
            script_.answer_at_body > 0 && stream.body.size() >= script_.answer_at_body;
        if (!(stream.ended || limit_reached) || stream.reset || answered.count(id)) continue;
        answered.insert(id);
        if (script_.reset_code) {
          peer.Reset(id, *script_.reset_code);
          continue;
        }
        const std::string bomb(script_.bomb_bytes, 'x');
        // A bomb count applies to the informational answers as well as to the final one.
        auto respond = [&](const Headers& headers) {
          if (script_.bomb_count > 0) {
            peer.RespondRepeating(id, headers, "x-bomb", bomb, script_.bomb_count);
          } else {
            peer.Respond(id, headers);
          }
        };
        for (int k = 0; k < script_.informational; k++) respond({{":status", "103"}});
        respond(script_.headers);
        if (script_.trailers.empty()) {
          // END_STREAM goes with the last thing sent: the data, even when the body is empty, or
          // otherwise the trailers.
          peer.SendData(id, script_.body, /*end_stream=*/true);
        } else {
          if (!script_.body.empty()) peer.SendData(id, script_.body);
          peer.SendTrailers(id, script_.trailers);
        }
        // Only noted here: the answer is still queued in the peer, and the write below sends it
        // before the loop ends.
        if (script_.reset_after_answer) reset = true;
      }
      if (!WriteAll(ssl, peer.Drain())) open = false;
    }
    // Counts connections, not streams, and a scripted stream reset counts as an answer too.
    if (!answered.empty()) served_++;
  }
  if (reset) {
    // The answer reached the client (all sent bytes are acknowledged); then an abortive close:
    // the client's next read or write finds the connection reset.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Starts at 1 just to enter the loop. SIOCOUTQ then gives the bytes in the send queue that the
    // client's side hasn't acknowledged.
    for (int unacknowledged = 1;
         unacknowledged > 0 && std::chrono::steady_clock::now() < give_up;) {
      if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0) break;
    }
    // Spreads the moment of the reset over the connections, in a way that repeats from run to run.
    // With a reset_delay count of 100, connections 0 to 3 wait 0, 37, 74 and 10 microseconds.
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::microseconds((index * 37) % (script_.reset_delay.count() + 1));
    // Spins because a sleep could overshoot waits this short.
    while (std::chrono::steady_clock::now() < until) {
    }
    // Lingering for zero seconds makes close send a reset instead of the normal end of the
    // connection.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  // SSL_free sends no closing alert and leaves the descriptor open, as SSL_set_fd doesn't hand
  // over its ownership; hence the separate close.
  SSL_free(ssl);
  ::close(fd);
}

}  // namespace vrex::rpc::grpc::testing
