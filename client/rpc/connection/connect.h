#pragma once
// Connecting to the service and the hint shown when it can't be reached.
#include <string_view>

#include "client/base/result.h"
#include "client/rpc/connection/front_client.h"
#include "client/rpc/grpc/client.h"

namespace vrex::rpc {

// A Front client and its connection. The caller closes the connection when done
// (client.connection.Close(); it also ends when the last handle is gone).
struct Client {
  FrontClient front;
  grpc::Connection connection;
};

// Sets up the connection to `address` ("host:port") trusting exactly the PEM certificates in
// `certificate`, through the HTTP proxy that HTTPS_PROXY / NO_PROXY choose for it, if any. Does not
// wait for the network: a service that can't be reached shows up at the first call, as Unavailable.
// Errors: "count not load TLS certificate" when the PEM bytes hold no certificate; "could not
// connect to <address>: <error>" when the connection can't be set up.
Result<Client> newClient(std::string_view address, std::string_view certificate);

// Logs at info level: please check your network connectivity by using 'ping H' and 'telnet H P'
// (or only the ping part for an address without ":"). H and P are the proxy's when the address is
// reached through one; nothing is logged when the proxy setting itself is unusable.
void showCheckNetworkMessage(std::string_view address);

}  // namespace vrex::rpc
