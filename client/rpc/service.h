#pragma once
// The service as the commands see it: one method per call of `protocol.Front`, each giving back
// its outcome. Commands receive it from the top of the program, so a test can hand in a fake.
#include <functional>
#include <string>
#include <string_view>

#include "client/authinfo/authinfo.h"
#include "client/base/result.h"
#include "client/gitignore/matcher.h"
#include "client/rpc/output/output_channel.h"
#include "protocol/front.pb.h"

namespace vrex::rpc {

// What a call needs beside the service, one struct per call. `record` (the login whose token the
// call sets) may be null.
struct ExecuteInteractiveCall {
  const authinfo::AuthInfo* record = nullptr;
  ::protocol::ExecuteRequest request;
  bool convert = true;              // the output conversion to the console encoding
  OutputChannel* output = nullptr;  // when not null, also receives every printed text ("plot")
};

struct RunCall {
  const authinfo::AuthInfo* record = nullptr;
  ::protocol::ExecuteRequest request;
  std::string sourceDir;                        // the tree to upload; none when empty
  bool hideClientLog = false;                   // leaves out the per-file lines
  const gitignore::Matcher* matcher = nullptr;  // what to skip; may be null
};

struct UploadDatasetCall {
  const authinfo::AuthInfo* record = nullptr;
  ::protocol::ExecuteRequest request;
  std::string localPath;  // the directory to push
  bool preMountGiven = false;
  bool leaderboard = false;
};

struct DownloadFilesCall {
  const authinfo::AuthInfo* record = nullptr;
  ::protocol::ExecuteRequest request;
  std::string localPath;  // the files are written below it
  bool force = false;
};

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
  // Bidirectional stream.
  virtual Status ExecuteInteractive(ExecuteInteractiveCall call) = 0;
  // Server stream; output is always converted.
  virtual Status Internal(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request) = 0;
  // Uploads the source tree with the run request.
  virtual Status Run(RunCall call) = 0;
  // Pushes a directory as a dataset.
  virtual Status UploadDataset(UploadDatasetCall call) = 0;
  // Writes the streamed files below the local path.
  virtual Status DownloadFiles(DownloadFilesCall call) = 0;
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
  Status ExecuteInteractive(ExecuteInteractiveCall call) override;
  Status Internal(const authinfo::AuthInfo* record, ::protocol::ExecuteRequest request) override;
  Status Run(RunCall call) override;
  Status UploadDataset(UploadDatasetCall call) override;
  Status DownloadFiles(DownloadFilesCall call) override;
  Status GetClient(std::string_view address, std::string_view certificate,
                   const ::protocol::GetClientRequest& request, const ClientPiece& piece) override;
};

}  // namespace vrex::rpc
