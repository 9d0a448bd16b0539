/*
 * Prepares a scratch directory with the scenario, picks the certificate and starts the fake
 * service on them through ChildService. The service and this class then share just the record
 * file: the service appends lines, and Records reads the whole file again on each call. Messages
 * and WaitFor both build on Records, so they see only what has been written by then. The Base64
 * helpers wrap OpenSSL's block functions and correct their sizes.
 */
#include "tests/support/fake_front.h"

#include <openssl/evp.h>

#include <fstream>
#include <stdexcept>
#include <thread>

namespace vrex::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path CertFile(const std::string& name) {
  return TestCerts::Dir() / name;
}

// The certificate and key files the service presents.
std::pair<std::filesystem::path, std::filesystem::path> ServerFiles(ServerCert cert) {
  switch (cert) {
    case ServerCert::kOtherHost:
      return {CertFile("other-host.pem"), CertFile("other-host.key")};
    case ServerCert::kUntrusted:
      return {CertFile("untrusted.pem"), CertFile("untrusted.key")};
    case ServerCert::kLocalhost:
      break;
  }
  return {CertFile("server.pem"), CertFile("server.key")};
}

}  // namespace

std::filesystem::path TestCerts::Dir() {
  return BuildFile("test-certs");
}
std::filesystem::path TestCerts::Ca() {
  return CertFile("ca.pem");
}
std::filesystem::path TestCerts::UntrustedCa() {
  return CertFile("untrusted-ca.pem");
}
std::string TestCerts::CaPem() {
  return ReadFile(Ca());
}

FakeFront::FakeFront(const std::string& scenario_json, FakeFrontOptions options) {
  const auto scenario = dir_.path() / "scenario.json";
  const auto port_file = dir_.path() / "port";
  const auto log = dir_.path() / "log";
  WriteFile(scenario, scenario_json);
  auto [cert, key] = ServerFiles(options.cert);
  // Setting cert_file replaces both halves of the pair, so key_file must be set with it; the key
  // chosen by `cert` would not fit.
  if (!options.cert_file.empty()) {
    cert = options.cert_file;
    key = options.key_file;
  }
  // With -watch-stdin the service ends when the pipe held by ChildService closes, which is what
  // Stop and the destructor rely on.
  std::vector<std::string> args = {
      BuildFile("fake-front"),
      "-cert=" + cert.string(),
      "-key=" + key.string(),
      "-scenario=" + scenario.string(),
      "-record=" + record_path().string(),
      "-port-file=" + port_file.string(),
      "-time-limit=" + std::to_string(options.time_limit.count()) + "s",
      "-watch-stdin"};
  if (options.port != 0) args.push_back("-port=" + std::to_string(options.port));
  service_.emplace(std::move(args), port_file, log);
}

FakeFront::~FakeFront() = default;

void FakeFront::Stop() {
  service_->Stop();
}

bool FakeFront::WaitForExit(std::chrono::milliseconds timeout) {
  return service_->WaitForExit(timeout);
}

std::string FakeFront::address() const {
  return "localhost:" + std::to_string(port());
}
std::string FakeFront::ip_address() const {
  return "127.0.0.1:" + std::to_string(port());
}
std::filesystem::path FakeFront::record_path() const {
  return dir_.path() / "record.jsonl";
}

std::string FakeFront::Log() const {
  return service_->Log();
}

std::vector<nlohmann::json> FakeFront::Records() const {
  // A record file that does not exist yet reads as no records, not as an error.
  std::ifstream in(record_path(), std::ios::binary);
  std::vector<nlohmann::json> records;
  std::string line;
  // Each record is one write of a whole line; a line without its end is still being written.
  while (std::getline(in, line) && !in.eof()) {
    records.push_back(nlohmann::json::parse(line));
  }
  return records;
}

std::vector<nlohmann::json> FakeFront::Messages(std::string_view call) const {
  std::vector<nlohmann::json> messages;
  for (const auto& r : Records()) {
    // The defaults let records without these members pass through the filter unharmed; they are
    // just not counted as messages.
    if (r.value("event", "") == "message" && (call.empty() || r.value("call", "") == call)) {
      messages.push_back(r.value("message", nlohmann::json::object()));
    }
  }
  return messages;
}

bool FakeFront::WaitFor(const std::function<bool(const nlohmann::json&)>& pred,
                        std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The records are read before the clock is checked, so even a timeout of zero looks once.
  for (;;) {
    for (const auto& r : Records()) {
      if (pred(r)) return true;
    }
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::string Base64Encode(std::string_view data) {
  // Four characters for every three bytes begun: 5 bytes give 8 characters. The encoder also
  // writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((data.size() + 2) / 3), '\0');
  const int n = ::EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(data.data()),
                                  static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) throw std::runtime_error("base64: length is not a multiple of 4");
  std::string out(text.size() / 4 * 3, '\0');
  const int n = ::EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
  if (n < 0) throw std::runtime_error("base64: invalid text");
  // The decoder counts padding as zero bytes.
  size_t padding = 0;
  // "YQ==" decodes to 3 bytes, of which 2 are padding, so 1 byte is left: "a".
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') {
    ++padding;
  }
  out.resize(static_cast<size_t>(n) - padding);
  return out;
}

}  // namespace vrex::testing
