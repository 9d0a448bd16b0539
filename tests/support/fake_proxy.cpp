/*
 * Turns the options into a command line for the fake-proxy executable and runs it as a child
 * service. The port file, the log and the request record share one temporary directory, and
 * Requests() reads the record afresh on every call.
 */
#include "tests/support/fake_proxy.h"

#include <fstream>

namespace vrex::testing {
namespace {

const char* ModeName(ProxyMode mode) {
  switch (mode) {
    case ProxyMode::kRefuse:
      return "refuse";
    case ProxyMode::kSilent:
      return "silent";
    case ProxyMode::kFlood:
      return "flood";
    case ProxyMode::kTunnel:
      break;
  }
  return "tunnel";
}

}  // namespace

FakeProxy::FakeProxy(FakeProxyOptions options) {
  const auto port_file = dir_.path() / "port";
  const auto log = dir_.path() / "log";
  std::vector<std::string> args = {
      BuildFile("fake-proxy"),
      std::string("-mode=") + ModeName(options.mode),
      "-record=" + (dir_.path() / "record.jsonl").string(),
      "-port-file=" + port_file.string(),
      "-time-limit=" + std::to_string(options.time_limit.count()) + "s",
      "-watch-stdin"};
  // Without a user the password is not passed on either, so setting `demand_password` alone
  // changes nothing.
  if (options.demand_user) {
    args.push_back("-demand");
    args.push_back("-user=" + *options.demand_user);
    args.push_back("-password=" + options.demand_password);
  }
  service_.emplace(std::move(args), port_file, log);
}

FakeProxy::~FakeProxy() = default;

void FakeProxy::Stop() {
  service_->Stop();
}

std::string FakeProxy::address() const {
  return "127.0.0.1:" + std::to_string(port());
}

// A last line that has no newline yet sets eof and is left out, so a half-written record is not
// parsed. A complete line that is not JSON throws.
std::vector<nlohmann::json> FakeProxy::Requests() const {
  std::ifstream in(dir_.path() / "record.jsonl", std::ios::binary);
  std::vector<nlohmann::json> records;
  std::string line;
  while (std::getline(in, line) && !in.eof()) records.push_back(nlohmann::json::parse(line));
  return records;
}

std::string FakeProxy::Log() const {
  return service_->Log();
}

}  // namespace vrex::testing
