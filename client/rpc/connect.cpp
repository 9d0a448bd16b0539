#include "client/rpc/connect.h"

#include <string>
#include <vector>

#include "client/logger/logger.h"
#include "client/platform/environment.h"
#include "client/rpc/grpc/proxy_config.h"

namespace vrex::rpc {

namespace {

grpc::ProxyRoute ProxyRouteTo(std::string_view address) {
  return grpc::ChooseProxy(address, grpc::ReadProxyEnvironment(platform::LookupEnv));
}

}  // namespace

Client newClient(std::string_view address, std::string_view certificate) {
  logger::Debug("trying to connect to ", address);
  auto roots = grpc::RootCertificates::FromPem(certificate);
  if (!roots) logger::Fatal("count not load TLS certificate");
  grpc::Config config;
  config.proxy = ProxyRouteTo(address);
  if (config.proxy.server) {
    logger::Debug("using proxy ", config.proxy.server->Address(), " from ", config.proxy.variable,
                  " for ", address);
  } else if (!config.proxy.bypassed_by.empty()) {
    logger::Debug("not using a proxy for ", address, ": it matches ", config.proxy.bypassed_by);
  }
  auto connection = grpc::Connection::Dial(std::string(address), std::move(*roots), config);
  if (!connection) logger::Fatal("could not connect to ", address, ": ", connection.error());
  return Client{FrontClient(*connection), *connection};
}

void showCheckNetworkMessage(std::string_view address) {
  // Behind a proxy the client only ever reaches the proxy: that is what to check. An unusable
  // proxy setting touched no network at all.
  grpc::ProxyRoute route = ProxyRouteTo(address);
  if (!route.refusal.empty()) return;
  if (route.server) {
    logger::Info("please check your network connectivity by using 'ping ", route.server->host,
                 "' and 'telnet ", route.server->host, " ", route.server->port, "'");
    return;
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    size_t colon = address.find(':', start);
    parts.push_back(address.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (parts.size() >= 2) {
    logger::Info("please check your network connectivity by using 'ping ", parts[0],
                 "' and 'telnet ", parts[0], " ", parts[1], "'");
  } else {
    logger::Info("please check your network connectivity by using 'ping ", parts[0], "'");
  }
}

}  // namespace vrex::rpc
