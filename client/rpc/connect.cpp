#include "client/rpc/connect.h"

#include <string>
#include <vector>

#include "client/logger/logger.h"

namespace vrex::rpc {

Client newClient(std::string_view address, std::string_view certificate) {
  logger::Debug("trying to connect to ", address);
  auto roots = grpc::RootCertificates::FromPem(certificate);
  if (!roots) logger::Fatal("count not load TLS certificate");
  auto connection = grpc::Connection::Dial(std::string(address), std::move(*roots));
  if (!connection) logger::Fatal("could not connect to ", address, ": ", connection.error());
  return Client{FrontClient(*connection), *connection};
}

void showCheckNetworkMessage(std::string_view address) {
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
