#include "client/rpc/connection/front_client.h"

namespace vrex::rpc {

namespace {
const std::string kLogin = "/protocol.Front/Login";
const std::string kExecuteInteractive = "/protocol.Front/ExecuteInteractive";
const std::string kRun = "/protocol.Front/Run";
const std::string kUploadDataset = "/protocol.Front/UploadDataset";
const std::string kDownloadFiles = "/protocol.Front/DownloadFiles";
const std::string kInternal = "/protocol.Front/Internal";
const std::string kGetClient = "/protocol.Front/GetClient";
}  // namespace

Result<::protocol::LoginResponse> FrontClient::Login(const ::protocol::LoginRequest& request,
                                                     const grpc::CallOptions& options) {
  return grpc::UnaryCall<::protocol::LoginRequest, ::protocol::LoginResponse>(connection_, kLogin,
                                                                              request, options);
}

Result<ExecuteStream> FrontClient::ExecuteInteractive(const grpc::CallOptions& options) {
  return grpc::OpenClientStream<::protocol::ExecuteRequest, ::protocol::ExecuteResponse>(
      connection_, kExecuteInteractive, options);
}

Result<UploadStream> FrontClient::Run(const grpc::CallOptions& options) {
  return grpc::OpenClientStream<::protocol::FileDataToServer, ::protocol::ExecuteResponse>(
      connection_, kRun, options);
}

Result<UploadStream> FrontClient::UploadDataset(const grpc::CallOptions& options) {
  return grpc::OpenClientStream<::protocol::FileDataToServer, ::protocol::ExecuteResponse>(
      connection_, kUploadDataset, options);
}

Result<DownloadStream> FrontClient::DownloadFiles(const grpc::CallOptions& options) {
  return grpc::OpenClientStream<::protocol::ExecuteRequest, ::protocol::FileDataToClient>(
      connection_, kDownloadFiles, options);
}

Result<InternalStream> FrontClient::Internal(const ::protocol::ExecuteRequest& request,
                                             const grpc::CallOptions& options) {
  return grpc::OpenServerStream<::protocol::ExecuteRequest, ::protocol::ExecuteResponse>(
      connection_, kInternal, request, options);
}

Result<GetClientStream> FrontClient::GetClient(const ::protocol::GetClientRequest& request,
                                               const grpc::CallOptions& options) {
  return grpc::OpenServerStream<::protocol::GetClientRequest, ::protocol::GetClientResponse>(
      connection_, kGetClient, request, options);
}

}  // namespace vrex::rpc
