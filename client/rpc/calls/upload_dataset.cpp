#include "client/rpc/calls/upload_dataset.h"

#include <utility>

#include "client/rpc/calls/upload_session.h"
#include "client/rpc/transfer/upload/dataset_structure.h"

namespace vrex::rpc {

Status UploadDataset(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
                     const std::string& localPath, bool preMounted, bool leaderboard) {
  UploadCall upload{.what = "could not execute upload dataset",
                    .open = [](FrontClient& front) { return front.UploadDataset(); },
                    .progress = true,
                    .server_logs_as_warnings = false,
                    .receive_failure = "file upload failed:"};
  if (!preMounted) {
    // No limit on the number of files; after the first file the progress task reports.
    upload.files = TreeUpload::Settings{
        .root = localPath,
        .chunk_size = authinfo::GetMaxSizeOfUploadableFileChunk(info),
        .limits = {.max_size = authinfo::GetMaxTotalSizeOfUploadableDatasetFiles(info)},
        .lines = FileLines::kFirst};
    if (leaderboard) upload.files->layout = transfer::checkDatasetStructure;
  }
  return Upload(info, std::move(request), std::move(upload));
}

}  // namespace vrex::rpc
