#pragma once
// A scripted Front service for process-level tests. FakeFront runs the fake service
// (tests/fake_front, built as <build>/fake-front) on a free loopback port with a scenario, hands
// out its address and CA certificate, and reads back what reached it. The scenario format and
// the record format are described in tests/fake_front/README.md.
//
//   vrex::testing::FakeFront front(R"({"calls": {"Internal": [{"say": "hello\n"}]}})");
//   ... run the client against front.address() trusting front.ca_path() ...
//   EXPECT_EQ(front.Messages("Internal").size(), 1u);
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_service.h"
#include "tests/support/process.h"

namespace vrex::testing {

// The certificates made at build time in <build>/test-certs (tests/support/make-certs).
struct TestCerts {
  static std::filesystem::path Dir();
  static std::filesystem::path Ca();           // ca.pem: the CA the tests trust
  static std::filesystem::path UntrustedCa();  // untrusted-ca.pem: a CA nobody should trust
  static std::string CaPem();                  // the content of ca.pem
};

// The certificate the service presents.
enum class ServerCert {
  kLocalhost,  // "localhost" and 127.0.0.1, signed by the trusted CA
  kOtherHost,  // only "other.invalid", signed by the trusted CA: the name does not match
  kUntrusted,  // "localhost" and 127.0.0.1, signed by the untrusted CA
};

struct FakeFrontOptions {
  ServerCert cert = ServerCert::kLocalhost;
  std::chrono::seconds time_limit{60};  // the service stops by itself after this long
  // A fixed port instead of a free one, for a client built with a preconfigured port. The
  // constructor throws when the port cannot be had.
  int port = 0;
  // A certificate chain and key of the caller's (both set) instead of `cert`, for a client that
  // trusts another CA than ca.pem.
  std::filesystem::path cert_file{};
  std::filesystem::path key_file{};
};

class FakeFront {
 public:
  // Starts the service with a scenario (JSON text; pass a nlohmann::json as .dump()) and waits
  // until it listens. Throws std::runtime_error (with the service's own error output, e.g. a
  // scenario mistake) when it does not come up.
  explicit FakeFront(const std::string& scenario_json, FakeFrontOptions options = {});
  ~FakeFront();
  FakeFront(const FakeFront&) = delete;
  FakeFront& operator=(const FakeFront&) = delete;

  int port() const { return service_->port(); }
  std::string address() const;     // "localhost:<port>"
  std::string ip_address() const;  // "127.0.0.1:<port>"
  std::filesystem::path ca_path() const { return TestCerts::Ca(); }
  std::string ca_pem() const { return TestCerts::CaPem(); }
  // A scratch directory of this service (removed with it): holds the scenario, the record and
  // the service's log, and is a handy place for files that a "file" step reads by "path".
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path record_path() const;

  // Every record line written so far, in order.
  std::vector<nlohmann::json> Records() const;
  // The received messages (the "message" member of each "message" record), of one call or of
  // all calls when call is empty.
  std::vector<nlohmann::json> Messages(std::string_view call = {}) const;
  // Waits until some record satisfies pred (true) or the timeout passes (false). For what the
  // service notices after the client is gone, e.g. an "error" or "gone" event.
  bool WaitFor(const std::function<bool(const nlohmann::json&)>& pred,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  // The service's standard output and error so far.
  std::string Log() const;

  // Waits until the service process has ended by itself (true) or the timeout passes (false).
  bool WaitForExit(std::chrono::milliseconds timeout);

  // Ends the service now and waits for it; the destructor does the same.
  void Stop();

 private:
  TempDir dir_;  // outlives the service
  std::optional<ChildService> service_;
};

// Base64 (standard alphabet, with padding), as the record uses for bytes fields.
std::string Base64Encode(std::string_view data);
std::string Base64Decode(std::string_view text);  // throws std::runtime_error on bad input

}  // namespace vrex::testing
