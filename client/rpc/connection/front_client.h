#pragma once
// The client of the service `protocol.Front`: one method per call, each giving its typed stream.
//
//   Login               one LoginRequest, one LoginResponse              (plain call)
//   ExecuteInteractive  ExecuteStream: send ExecuteRequest, receive ExecuteResponse
//   Run, UploadDataset  UploadStream: send FileDataToServer, receive ExecuteResponse
//   DownloadFiles       DownloadStream: send ExecuteRequest, receive FileDataToClient
//   Internal            the ExecuteRequest goes with the opening; receive ExecuteResponse
//   GetClient           the GetClientRequest goes with the opening; receive GetClientResponse
//
// Streams (see client/rpc/grpc/client.h for the details):
//   Status Send(const Request&)                   error once the call has ended
//   Result<std::optional<Response>> Receive()     message | std::nullopt = end | error
//   Result<bool> ReceiveInto(Response&)           true = message, false = end, or error
//   void CloseSend()                              half-close; idempotent
//   void Cancel()                                 ends the call now (Canceled)
// Every method may be called from any thread: a watcher may CloseSend or Cancel while the main
// thread waits in Receive. Opening a call waits for the connection; a service that can't be
// reached makes the opening fail with Unavailable (grpc::CodeOf(error) ==
// grpc::StatusCode::kUnavailable).
#include <string>

#include "client/base/result.h"
#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

using ExecuteStream = grpc::ClientStream<::protocol::ExecuteRequest, ::protocol::ExecuteResponse>;
using UploadStream = grpc::ClientStream<::protocol::FileDataToServer, ::protocol::ExecuteResponse>;
using DownloadStream = grpc::ClientStream<::protocol::ExecuteRequest, ::protocol::FileDataToClient>;
using InternalStream = grpc::ServerStream<::protocol::ExecuteResponse>;
using GetClientStream = grpc::ServerStream<::protocol::GetClientResponse>;

class FrontClient {
 public:
  explicit FrontClient(grpc::Connection connection) : connection_(std::move(connection)) {}

  Result<::protocol::LoginResponse> Login(const ::protocol::LoginRequest& request,
                                          const grpc::CallOptions& options = {});
  Result<ExecuteStream> ExecuteInteractive(const grpc::CallOptions& options = {});
  Result<UploadStream> Run(const grpc::CallOptions& options = {});
  Result<UploadStream> UploadDataset(const grpc::CallOptions& options = {});
  Result<DownloadStream> DownloadFiles(const grpc::CallOptions& options = {});
  Result<InternalStream> Internal(const ::protocol::ExecuteRequest& request,
                                  const grpc::CallOptions& options = {});
  Result<GetClientStream> GetClient(const ::protocol::GetClientRequest& request,
                                    const grpc::CallOptions& options = {});

 private:
  grpc::Connection connection_;
};

}  // namespace vrex::rpc
