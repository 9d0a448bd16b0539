#include "client/rpc/calls/run.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/rpc/calls/upload_session.h"

namespace vrex::rpc {
namespace {

// Whether the matcher ignores a file, asked with the relative path's elements.
class IgnoreCheck {
 public:
  explicit IgnoreCheck(const gitignore::Matcher& matcher) : matcher_(&matcher) {}
  bool Ignored(std::string_view relPath, bool is_dir) {
    parts_.clear();
    size_t start = 0;
    for (;;) {
      size_t end = relPath.find(transfer::kPathSeparator, start);
      if (end == std::string_view::npos) {
        parts_.push_back(relPath.substr(start));
        break;
      }
      parts_.push_back(relPath.substr(start, end - start));
      start = end + 1;
    }
    return matcher_->Match(std::span<const std::string_view>(parts_), is_dir);
  }

 private:
  const gitignore::Matcher* matcher_;
  // Kept between calls to reuse its storage. The views point into the path of the latest call, so
  // one instance can serve only one walk at a time.
  std::vector<std::string_view> parts_;
};

// A check of its own for every walk of the upload; none without a matcher.
std::function<TreeUpload::Skip()> IgnoreChecks(const gitignore::Matcher* matcher) {
  if (matcher == nullptr) return nullptr;
  return [matcher]() -> TreeUpload::Skip {
    return [check = IgnoreCheck(*matcher)](const std::string& relPath,
                                           const transfer::FileInfo& file) mutable {
      return check.Ignored(relPath, file.is_dir);
    };
  };
}

}  // namespace

Status Run(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
           const std::string& sourceDir, bool hideclientlog, const gitignore::Matcher* matcher) {
  const uint64_t chunkSize = authinfo::GetMaxSizeOfUploadableFileChunk(info);
  // No file could be split into chunks of no bytes; say so before anything is sent.
  if (!sourceDir.empty() && chunkSize == 0) {
    return Fail("the stored upload chunk size is 0: please login again");
  }
  UploadCall upload{.what = "could not execute run",
                    .open = [](FrontClient& front) { return front.Run(); },
                    .server_logs_as_warnings = true,
                    .receive_failure = "run failed:"};
  if (!sourceDir.empty()) {
    upload.files = TreeUpload::Settings{
        .root = sourceDir,
        .skip = IgnoreChecks(matcher),
        .chunk_size = chunkSize,
        .limits = {.max_size = authinfo::GetMaxTotalSizeOfUploadableSourceFiles(info),
                   .max_number = authinfo::GetMaxNumberOfUploadableSourceFiles(info)},
        .lines = hideclientlog ? FileLines::kNone : FileLines::kEvery};
  }
  return Upload(info, std::move(request), std::move(upload));
}

}  // namespace vrex::rpc
