/*
 * Turns PEM text into trusted certificates and runs one non-blocking TLS client connection with
 * OpenSSL over a socket it does not own. Create fixes trust, name checking and the offered
 * protocol before any byte is sent; then Handshake is repeated until kDone, after which Read and
 * Write carry data. These three clear the thread's OpenSSL and socket errors before their OpenSSL
 * call, so that Classify judges that call alone. A fatal result sets failed_, which keeps Shutdown
 * from touching the connection again.
 */
#include "client/rpc/grpc/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "client/platform/net.h"

namespace vrex::rpc::grpc {

namespace {

// ERR_get_error removes the entry it returns, so the loop also leaves the thread's queue empty.
// Reasons are joined oldest first; the text in `buf` stands in for a code that has no reason
// string.
std::string OpenSslErrors() {
  std::string out;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!out.empty()) out += "; ";
    const char* reason = ERR_reason_error_string(e);
    out += reason ? reason : buf;
  }
  return out.empty() ? "unknown error" : out;
}

bool IsIpLiteral(const std::string& host) {
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host.c_str());
  if (ip == nullptr) return false;
  ASN1_OCTET_STRING_free(ip);
  return true;
}

}  // namespace

Result<RootCertificates> RootCertificates::FromPem(std::string_view pem) {
  RootCertificates roots;
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &len) != 1) break;
    if (std::strcmp(name, "CERTIFICATE") == 0) {
      // d2i_X509 advances the pointer it is given, so it gets a copy and `data` still points at
      // the block to free.
      const unsigned char* p = data;
      if (X509* cert = d2i_X509(nullptr, &p, len)) roots.certs_.emplace_back(cert, &X509_free);
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  // Running out of PEM blocks is itself an error to OpenSSL; left queued, it could show up in a
  // later, unrelated message.
  ERR_clear_error();
  if (roots.certs_.empty()) return Error("no certificate found in the PEM data");
  return roots;
}

Result<TlsClient> TlsClient::Create(const RootCertificates& roots, const std::string& host,
                                    intptr_t socket_handle) {
  TlsClient c;
  c.ctx_ = SSL_CTX_new(TLS_client_method());
  if (c.ctx_ == nullptr) return Error("tls: " + OpenSslErrors());
  X509_STORE* store = SSL_CTX_get_cert_store(c.ctx_);
  // The store takes its own reference to each certificate, so `roots` may go away before the
  // connection does.
  for (const auto& cert : roots.certificates()) X509_STORE_add_cert(store, cert.get());
  // Every given certificate is a trust anchor, also one that is not self-signed.
  X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
  // With this mode a client handshake fails on a bad certificate instead of carrying on.
  SSL_CTX_set_verify(c.ctx_, SSL_VERIFY_PEER, nullptr);
  // ALPN wire format: each name follows its length in one byte, here 2 for "h2".
  static const unsigned char kAlpn[] = {2, 'h', '2'};
  SSL_CTX_set_alpn_protos(c.ctx_, kAlpn, sizeof kAlpn);
  SSL_CTX_set_mode(c.ctx_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Read whole socket buffers at a time instead of each record's header and body separately.
  SSL_CTX_set_read_ahead(c.ctx_, 1);
  SSL_CTX_set_default_read_buffer_len(c.ctx_, 64 << 10);

  c.ssl_ = SSL_new(c.ctx_);
  if (c.ssl_ == nullptr) return Error("tls: " + OpenSslErrors());
  X509_VERIFY_PARAM* param = SSL_get0_param(c.ssl_);
  // The name must be in the certificate's subject alternative names; the subject's common name
  // is not looked at, and wildcards cover whole labels only.
  X509_VERIFY_PARAM_set_hostflags(
      param, X509_CHECK_FLAG_NEVER_CHECK_SUBJECT | X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (IsIpLiteral(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str());
  } else {
    X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
    SSL_set_tlsext_host_name(c.ssl_, host.c_str());
  }
  // The socket is attached without passing ownership: SSL_free leaves it open.
  if (SSL_set_fd(c.ssl_, static_cast<int>(socket_handle)) != 1) {
    return Error("tls: " + OpenSslErrors());
  }
  SSL_set_connect_state(c.ssl_);
  return c;
}

TlsClient::TlsClient(TlsClient&& o) noexcept
    : ctx_(o.ctx_), ssl_(o.ssl_), error_(std::move(o.error_)), failed_(o.failed_) {
  o.ctx_ = nullptr;
  o.ssl_ = nullptr;
}

TlsClient& TlsClient::operator=(TlsClient&& o) noexcept {
  if (this != &o) {
    // `old` takes the current handles and frees them at the end of this block; the members are
    // then free to be overwritten.
    TlsClient old(std::move(*this));
    ctx_ = o.ctx_;
    ssl_ = o.ssl_;
    error_ = std::move(o.error_);
    failed_ = o.failed_;
    o.ctx_ = nullptr;
    o.ssl_ = nullptr;
  }
  return *this;
}

TlsClient::~TlsClient() {
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
}

TlsClient::Io TlsClient::Classify(int ret) {
  Io io = ClassifyError(ret);
  if (io == Io::kError || io == Io::kClosed) failed_ = true;
  return io;
}

TlsClient::Io TlsClient::ClassifyError(int ret) {
  // SSL_get_error also consults the thread's error queue, so this must follow the failed call on
  // the same thread with no other OpenSSL call between.
  int err = SSL_get_error(ssl_, ret);
  switch (err) {
    case SSL_ERROR_WANT_READ:
      return Io::kWantRead;
    case SSL_ERROR_WANT_WRITE:
      return Io::kWantWrite;
    case SSL_ERROR_ZERO_RETURN:
      error_ = "connection closed by the service";
      return Io::kClosed;
    case SSL_ERROR_SYSCALL:
      // An empty queue means the transport itself ended: a socket error gives kError, and none
      // means the peer closed without a close_notify, giving kClosed. With entries queued, the
      // default case reports them.
      if (ERR_peek_error() == 0) {
        const int socket_error = platform::LastSocketError();
        error_ = socket_error != 0
                     ? "connection lost: " + platform::SocketErrorMessage(socket_error)
                     : "connection closed by the service";
        return socket_error != 0 ? Io::kError : Io::kClosed;
      }
      [[fallthrough]];
    default: {
      // A failed certificate check has a more precise reason here than in the error queue, which
      // is then just emptied.
      long verify = SSL_get_verify_result(ssl_);
      if (verify != X509_V_OK) {
        error_ =
            std::string("tls: certificate verify failed: ") + X509_verify_cert_error_string(verify);
        ERR_clear_error();
      } else {
        error_ = "tls: " + OpenSslErrors();
      }
      return Io::kError;
    }
  }
}

TlsClient::Io TlsClient::Handshake() {
  ERR_clear_error();
  platform::ClearLastSocketError();
  int r = SSL_do_handshake(ssl_);
  return r == 1 ? Io::kDone : Classify(r);
}

TlsClient::Io TlsClient::Read(char* buffer, size_t capacity, size_t* n) {
  ERR_clear_error();
  platform::ClearLastSocketError();
  size_t got = 0;
  int r = SSL_read_ex(ssl_, buffer, capacity, &got);
  *n = r == 1 ? got : 0;
  return r == 1 ? Io::kDone : Classify(r);
}

TlsClient::Io TlsClient::Write(const char* data, size_t size, size_t* n) {
  ERR_clear_error();
  platform::ClearLastSocketError();
  size_t put = 0;
  // With partial writes enabled, success may cover fewer than `size` bytes, so the caller
  // continues from `*n`.
  int r = SSL_write_ex(ssl_, data, size, &put);
  *n = r == 1 ? put : 0;
  return r == 1 ? Io::kDone : Classify(r);
}

std::string TlsClient::alpn() const {
  const unsigned char* data = nullptr;
  unsigned int len = 0;
  if (ssl_ != nullptr) SSL_get0_alpn_selected(ssl_, &data, &len);
  // The protocol name is not null-terminated, hence the explicit length.
  return data == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(data), len);
}

void TlsClient::Shutdown() {
  // OpenSSL forbids SSL_shutdown after a fatal error on the connection.
  if (ssl_ == nullptr || failed_) return;
  ERR_clear_error();
  // Called once, with the result ignored: the peer's own close_notify is not awaited.
  SSL_shutdown(ssl_);
  ERR_clear_error();
}

}  // namespace vrex::rpc::grpc
