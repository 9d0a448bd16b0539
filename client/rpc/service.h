#pragma once
// The service as the commands see it: one method per call of `protocol.Front`, each giving back
// its outcome. Commands receive it from the top of the program, so a test can hand in a fake.
#include <functional>
#include <string>
#include <string_view>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/gitignore/matcher.h"
#include "client/rpc/output/channel.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// Each call sets the request's token itself (from `record`, which may be null) and gives Ok only
// after the service ended its stream normally; every failure is given back as its error (see
// the call of the same name in calls/ for its texts).
class Service {
 public:
  virtual ~Service() = default;

  // The login to `address` trusting `certificate`: the response of an accepted login.
  virtual Result<::protocol::LoginResponse> Login(std::string_view address,
                                                  std::string_view certificate,
                                                  const ::protocol::LoginRequest& request) = 0;
  // Bidirectional stream; `convert` turns the output conversion to the console encoding on;
  // `output`, when not null, also receives every printed text ("plot" only).
  virtual Status ExecuteInteractive(const authinfo::AuthInfo* record,
                                    ::protocol::ExecuteRequest request, bool convert,
                                    OutputChannel* output) = 0;
  // Server stream; output is always converted.
  virtual Status Internal(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request) = 0;
  // Uploads the source tree `sourceDir` (none when empty) with the run request, skipping what
  // `matcher` (may be null) ignores; `hideClientLog` leaves out the per-file lines.
  virtual Status Run(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                     const std::string& sourceDir, bool hideClientLog,
                     const gitignore::Matcher* matcher) = 0;
  // Pushes the directory `localPath` as a dataset.
  virtual Status UploadDataset(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                               const std::string& localPath, bool preMountGiven,
                               bool leaderboard) = 0;
  // Writes the streamed files below `localPath`.
  virtual Status DownloadFiles(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                               const std::string& localPath, bool force) = 0;
  // The new client from the service at `address`: every content piece goes to `piece`, whose
  // error stops the download.
  using ClientPiece = std::function<Status(const ::protocol::GetClientResponse::TypeContent&)>;
  virtual Status GetClient(std::string_view address, std::string_view certificate,
                           const ::protocol::GetClientRequest& request,
                           const ClientPiece& piece) = 0;
};

// The service over the network: each method is the call of the same name in calls/.
class FrontService final : public Service {
 public:
  Result<::protocol::LoginResponse> Login(std::string_view address, std::string_view certificate,
                                          const ::protocol::LoginRequest& request) override;
  Status ExecuteInteractive(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                            bool convert, OutputChannel* output) override;
  Status Internal(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request) override;
  Status Run(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
             const std::string& sourceDir, bool hideClientLog,
             const gitignore::Matcher* matcher) override;
  Status UploadDataset(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                       const std::string& localPath, bool preMountGiven, bool leaderboard) override;
  Status DownloadFiles(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request,
                       const std::string& localPath, bool force) override;
  Status GetClient(std::string_view address, std::string_view certificate,
                   const ::protocol::GetClientRequest& request, const ClientPiece& piece) override;
};

}  // namespace vrex::rpc
