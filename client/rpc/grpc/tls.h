#pragma once
// TLS for the connection to the service: the trusted roots are exactly the certificates given,
// the service's certificate must name the host the client dialled, the application protocol
// offered is HTTP/2 ("h2"), and versions and ciphers are the TLS library's defaults.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/base/result.h"

typedef struct x509_st X509;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace vrex::rpc::grpc {

// Certificates taken from PEM text: the only roots a connection trusts.
class RootCertificates {
 public:
  // Takes every CERTIFICATE block that parses and skips anything else; an error when no
  // certificate could be taken.
  static Result<RootCertificates> FromPem(std::string_view pem);
  size_t size() const { return certs_.size(); }
  const std::vector<std::shared_ptr<X509>>& certificates() const { return certs_; }

 private:
  std::vector<std::shared_ptr<X509>> certs_;
};

// One TLS client connection over a socket that the caller keeps open. Non-blocking: every step
// says what it waits for.
class TlsClient {
 public:
  enum class Io { kDone, kWantRead, kWantWrite, kClosed, kError };

  // `host` (without IPv6 brackets) is the name sent to the service and the one its certificate
  // must hold: an IP address is checked as one, and sent no name.
  static Result<TlsClient> Create(const RootCertificates& roots, const std::string& host,
                                  intptr_t socket_handle);
  TlsClient(TlsClient&&) noexcept;
  TlsClient& operator=(TlsClient&&) noexcept;
  ~TlsClient();

  Io Handshake();
  // `*n` bytes were read (kDone) or none.
  Io Read(char* buffer, size_t capacity, size_t* n);
  // `*n` bytes were taken (kDone). After kWantRead/kWantWrite, retry with the same bytes.
  Io Write(const char* data, size_t size, size_t* n);
  // Sends close_notify if the socket takes it at once; nothing after a failure.
  void Shutdown();
  // The application protocol the handshake agreed on ("h2"), "" for none.
  std::string alpn() const;
  // The reason of the last kError, e.g. "tls: certificate verify failed: hostname mismatch".
  const std::string& error() const { return error_; }

 private:
  TlsClient() = default;
  Io Classify(int ret);  // and notes a failure
  Io ClassifyError(int ret);

  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string error_;
  bool failed_ = false;  // a read or write failed: the connection is unusable
};

}  // namespace vrex::rpc::grpc
