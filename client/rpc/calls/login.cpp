#include "client/rpc/calls/login.h"

#include "client/logger/logger.h"
#include "client/rpc/calls/call_session.h"
#include "client/rpc/connection/connect.h"

namespace vrex::rpc {

Result<::protocol::LoginResponse> Login(std::string_view address, std::string_view certificate,
                                        const ::protocol::LoginRequest& request) {
  Result<Client> client = newClient(address, certificate);
  if (!client) return client.error();
  auto response = client->front.Login(request, grpc::CallOptions{kLoginTimeout});
  // Closed before the outcome is looked at, so every return below leaves the connection closed.
  client->connection.Close();
  if (!response) return CallOpeningError(response.error(), address, "could not execute login");
  if (!response->success()) {
    // Tested before the refusal text is used, because an outdated client is also reported with
    // success false.
    if (response->need_to_update_client()) {
      return NeedsUpdateFail(std::string(address), std::string(certificate));
    }
    return Fail(logger::Sprint("login failed: ", response->msg()));
  }
  return std::move(*response);
}

}  // namespace vrex::rpc
