#include "client/rpc/connection/connect.h"

#include <string>

#include "client/logger/logger.h"
#include "client/platform/environment.h"
#include "client/rpc/grpc/proxy_config.h"

namespace vrex::rpc {

namespace {

grpc::ProxyRoute ProxyRouteTo(std::string_view address) {
  return grpc::ChooseProxy(address, grpc::ReadProxyEnvironment(platform::LookupEnv));
}

}  // namespace

Result<Client> newClient(std::string_view address, std::string_view certificate) {
  logger::Debug("trying to connect to ", address);
  auto roots = grpc::RootCertificates::FromPem(certificate);
  if (!roots) return Fail("count not load TLS certificate");
  grpc::ProxyRoute route = ProxyRouteTo(address);
  if (route.server) {
    logger::Debug("using proxy ", route.server->Address(), " from ", route.variable, " for ",
                  address);
  } else if (!route.bypassed_by.empty()) {
    logger::Debug("not using a proxy for ", address, ": it matches ", route.bypassed_by);
  }
  auto connection =
      grpc::Connection::Dial(std::string(address), std::move(*roots), {}, std::move(route));
  if (!connection) {
    return Fail(logger::Sprint("could not connect to ", address, ": ", connection.error()))
        .set_rpc_code(connection.error().rpc_code());
  }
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
  // The hint names the first two fields between ":" as host and port, an IPv6 address in
  // brackets included: its text stays what users know, not the split the connection uses.
  const size_t first = address.find(':');
  const std::string_view host = address.substr(0, first);
  if (first == std::string_view::npos) {
    logger::Info("please check your network connectivity by using 'ping ", host, "'");
    return;
  }
  const std::string_view rest = address.substr(first + 1);
  const std::string_view port = rest.substr(0, rest.find(':'));
  logger::Info("please check your network connectivity by using 'ping ", host, "' and 'telnet ",
               host, " ", port, "'");
}

}  // namespace vrex::rpc
