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

Status FrontService::ExecuteInteractive(const authinfo::AuthInfo* record,
                                        ::protocol::ExecuteRequest request, bool convert,
                                        OutputChannel* output) {
  return rpc::ExecuteInteractive(record, std::move(request), convert, output);
}

Status FrontService::Internal(const authinfo::AuthInfo* record,
                              ::protocol::ExecuteRequest request) {
  return rpc::Internal(record, std::move(request));
}

Status FrontService::Run(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                         const std::string& sourceDir, bool hideClientLog,
                         const gitignore::Matcher* matcher) {
  return rpc::Run(record, std::move(request), sourceDir, hideClientLog, matcher);
}

Status FrontService::UploadDataset(const authinfo::AuthInfo* record,
                                   ::protocol::ExecuteRequest request, const std::string& localPath,
                                   bool preMountGiven, bool leaderboard) {
  return rpc::UploadDataset(record, std::move(request), localPath, preMountGiven, leaderboard);
}

Status FrontService::DownloadFiles(const authinfo::AuthInfo* record,
                                   ::protocol::ExecuteRequest request, const std::string& localPath,
                                   bool force) {
  return rpc::DownloadFiles(record, std::move(request), localPath, force);
}

Status FrontService::GetClient(std::string_view address, std::string_view certificate,
                               const ::protocol::GetClientRequest& request,
                               const ClientPiece& piece) {
  return rpc::GetClient(address, certificate, request, piece);
}

}  // namespace vrex::rpc
