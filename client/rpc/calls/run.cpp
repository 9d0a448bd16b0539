#include "client/rpc/calls/run.h"

#include <atomic>
#include <optional>
#include <string_view>
#include <vector>

#include "client/logger/logger.h"
#include "client/rpc/calls/call_session.h"
#include "client/rpc/transfer/file_lines.h"
#include "client/rpc/transfer/upload/announced_files.h"
#include "client/rpc/transfer/upload/drain.h"
#include "client/rpc/transfer/upload/file_name_check.h"
#include "client/rpc/transfer/upload/largest_entries.h"
#include "client/rpc/transfer/upload/send_file.h"
#include "client/rpc/transfer/upload/walk.h"
#include "client/rpc/transfer/upload/walk_ahead.h"
#include "client/util/size_text.h"

namespace vrex::rpc {
namespace {

struct Limits {
  uint64_t chunk_size;
  uint64_t max_number;
  uint64_t max_size;
};

// Whether the matcher ignores a file, asked with the relative path's elements.
class IgnoreCheck {
 public:
  explicit IgnoreCheck(const gitignore::Matcher* matcher) : matcher_(matcher) {}
  bool Ignored(std::string_view relPath, bool is_dir) {
    if (matcher_ == nullptr) return false;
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
  std::vector<std::string_view> parts_;
};

// One more file of `size` bytes after `doneSize` bytes in `doneNumber` files; reaching a maximum
// exactly is allowed. Both passes ask, so a tree that grows in between is still held to them.
Status CheckLimits(uint64_t doneSize, uint64_t doneNumber, uint64_t size, const Limits& limits) {
  if (doneSize + size > limits.max_size) {
    return Fail("total size of files cannot exceed " + util::SizeText(limits.max_size));
  }
  if (doneNumber + 1 > limits.max_number) {
    return Fail("total number of files cannot exceed " + std::to_string(limits.max_number));
  }
  return Ok();
}

// Before the fatal line of a limit: what the tree holds the most of, by the limit gone over.
void ShowLargestEntries(const std::string& sourceDir, const gitignore::Matcher* matcher,
                        uint64_t doneSize, uint64_t size, const Limits& limits) {
  IgnoreCheck ignore(matcher);
  transfer::LogLargestEntries(
      sourceDir,
      [&ignore](const std::string& relPath, const transfer::FileInfo& file) {
        return ignore.Ignored(relPath, file.is_dir);
      },
      doneSize + size > limits.max_size ? transfer::OverLimit::kSize : transfer::OverLimit::kCount);
}

}  // namespace

Status Run(const authinfo::AuthInfo* info, ::protocol::ExecuteRequest request,
           const std::string& sourceDir, bool hideclientlog, const gitignore::Matcher* matcher) {
  const Limits limits{authinfo::GetMaxSizeOfUploadableFileChunk(info),
                      authinfo::GetMaxNumberOfUploadableSourceFiles(info),
                      authinfo::GetMaxTotalSizeOfUploadableSourceFiles(info)};
  // No file could be split into chunks of no bytes; say so before anything is sent.
  if (!sourceDir.empty() && limits.chunk_size == 0) {
    return Fail("the stored upload chunk size is 0: please login again");
  }

  request.set_token(authinfo::GetToken(info));
  const std::string command = request.command();
  CallSession<UploadStream> call(info);
  if (Status opened =
          call.Open("could not execute run", [](FrontClient& front) { return front.Run(); });
      !opened) {
    return opened;
  }
  UploadStream& stream = call.stream();

  ::protocol::FileDataToServer message;
  *message.mutable_request() = std::move(request);
  if (Status sent = transfer::sendOrDrain(stream, message); !sent) return sent;

  // The upload's walk starts at once, reading small files ahead while the integrity pass runs:
  // nothing is sent before that pass is through.
  IgnoreCheck walkIgnore(matcher);
  std::optional<transfer::WalkAhead> ahead;
  if (!sourceDir.empty()) {
    ahead.emplace(
        sourceDir,
        [&walkIgnore](const std::string& relPath, const transfer::FileInfo& file) {
          return walkIgnore.Ignored(relPath, file.is_dir);
        },
        limits.chunk_size);
  }

  IgnoreCheck ignore(matcher);
  uint64_t totalSize = 0;
  uint64_t totalNumber = 0;
  transfer::AnnouncedFiles announced;
  if (!sourceDir.empty()) {
    logger::Info("file integrity check - start");
    Status walked = transfer::filepathWalk(
        sourceDir, false,
        [&](const std::string&, const std::string& relPath, const transfer::FileInfo& file) {
          if (ignore.Ignored(relPath, file.is_dir)) return Ok();
          if (Status valid = transfer::isValidPathAndFilename(relPath); !valid) return valid;
          if (Status within = CheckLimits(totalSize, totalNumber, file.size, limits); !within) {
            ShowLargestEntries(sourceDir, matcher, totalSize, file.size, limits);
            return within;
          }
          totalSize += file.size;
          totalNumber += 1;
          announced.Add(relPath);
          return Ok();
        });
    if (!walked) return walked;
    logger::Info("file integrity check - done");
  }

  message.Clear();
  message.mutable_sos()->set_totalsize(totalSize);
  message.mutable_sos()->set_totalnumber(totalNumber);
  if (Status sent = transfer::sendOrDrain(stream, message); !sent) return sent;

  call.Watch(command);

  std::atomic<uint64_t> accumSize{0};
  std::atomic<uint64_t> accumNumber{0};
  if (!sourceDir.empty()) {
    // Every file the totals announced goes up, or the upload fails naming the first that can't.
    auto notSent = [&](const std::string& relPath) {
      return call.Failed(
          transfer::abandonUpload(stream, transfer::NoLongerWalked(sourceDir, relPath)));
    };
    transfer::ReadBuffer readBuf(limits.chunk_size);
    while (transfer::WalkAhead::Item item = ahead->Next()) {
      if (!*item) return call.Failed(item->error());
      transfer::WalkAhead::File& file = **item;
      if (std::optional<std::string> missed = announced.MissedBefore(file.relPath)) {
        return notSent(*missed);
      }
      if (!hideclientlog) transfer::LogFileStart(file.relPath, file.info.size);
      if (Status valid = transfer::isValidPathAndFilename(file.relPath); !valid) {
        return call.Failed(valid.error());
      }
      if (Status within = CheckLimits(accumSize.load(), accumNumber.load(), file.info.size, limits);
          !within) {
        ShowLargestEntries(sourceDir, matcher, accumSize.load(), file.info.size, limits);
        return call.Failed(within.error());
      }
      Status sent = transfer::sendWalkedFile(file, limits.chunk_size, readBuf, stream, accumSize);
      if (!sent) return call.Failed(sent.error());
      accumNumber.fetch_add(1);
      if (!hideclientlog) {
        transfer::LogFileDone(file.relPath, file.info.size, accumNumber.load(), totalNumber,
                              accumSize.load(), totalSize);
      }
    }
    if (std::optional<std::string> missed = announced.MissedAtEnd()) return notSent(*missed);
  }

  message.Clear();
  message.mutable_eos();
  if (Status sent = stream.Send(message); !sent) return call.Failed(sent.error());

  OutputPrinter printer(authinfo::GetEncoding(info), /*convert=*/true);
  ResponseHandler handler = call.Answers(printer, /*server_logs_as_warnings=*/true);
  if (Status received = call.ReceiveAnswers("run failed:", handler); !received) return received;
  return call.Finish();
}

}  // namespace vrex::rpc
