#include "client/rpc/calls/download_files.h"
#include "client/rpc/calls/execute_interactive.h"
#include "client/rpc/calls/get_client.h"
#include "client/rpc/calls/internal.h"
#include "client/rpc/calls/login.h"
#include "client/rpc/calls/run.h"
#include "client/rpc/calls/upload_dataset.h"
#include "client/rpc/service.h"

namespace vrex::rpc {

Result<::protocol::LoginResponse> FrontService::Login(std::string_view address,
                                                      std::string_view certificate,
                                                      const ::protocol::LoginRequest& request) {
  return rpc::Login(address, certificate, request);
}

Status FrontService::ExecuteInteractive(ExecuteInteractiveCall call) {
  return rpc::ExecuteInteractive(call.record, std::move(call.request), call.convert, call.output);
}

Status FrontService::Internal(const authinfo::AuthInfo* record,
                              ::protocol::ExecuteRequest request) {
  return rpc::Internal(record, std::move(request));
}

Status FrontService::Run(RunCall call) {
  return rpc::Run(call.record, std::move(call.request), call.sourceDir, call.hideClientLog,
                  call.matcher);
}

Status FrontService::UploadDataset(UploadDatasetCall call) {
  return rpc::UploadDataset(call.record, std::move(call.request), call.localPath,
                            call.preMountGiven, call.leaderboard);
}

Status FrontService::DownloadFiles(DownloadFilesCall call) {
  return rpc::DownloadFiles(call.record, std::move(call.request), call.localPath, call.force);
}

Status FrontService::GetClient(std::string_view address, std::string_view certificate,
                               const ::protocol::GetClientRequest& request,
                               const ClientPiece& piece) {
  return rpc::GetClient(address, certificate, request, piece);
}

}  // namespace vrex::rpc
