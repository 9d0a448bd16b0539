#include "client/rpc/calls/login.h"

#include "client/logger/logger.h"
#include "client/rpc/connect.h"
#include "client/rpc/self_update.h"

namespace vrex::rpc {

::protocol::LoginResponse Login(std::string_view address, std::string_view certificate,
                                const ::protocol::LoginRequest& request) {
  Client client = newClient(address, certificate);
  auto response = client.front.Login(request, grpc::CallOptions{kLoginTimeout});
  if (!response) {
    if (grpc::CodeOf(response.error()) == grpc::StatusCode::kUnavailable) {
      showCheckNetworkMessage(address);
    }
    logger::Fatal("could not execute login: ", response.error());
  }
  if (!response->success()) {
    if (response->need_to_update_client()) {
      client.connection.Close();
      selfUpdateAndRetry(address, certificate);
    }
    logger::Fatal("login failed: ", response->msg());
  }
  client.connection.Close();
  return std::move(*response);
}

}  // namespace vrex::rpc
