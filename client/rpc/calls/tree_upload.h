#pragma once
// The files of one upload (Run, UploadDataset): the integrity pass that checks every name and the
// limits before anything is sent and takes the totals, then the sending of the files it
// announced, from a second walk that starts at once and reads small files ahead meanwhile.
#include <cstdint>
#include <functional>
#include <string>

#include "client/base/result.h"
#include "client/rpc/transfer/progress/progress_task.h"
#include "client/rpc/transfer/upload/announced_files.h"
#include "client/rpc/transfer/upload/upload_limits.h"
#include "client/rpc/transfer/upload/upload_stream.h"
#include "client/rpc/transfer/upload/walk.h"
#include "client/rpc/transfer/upload/walk_ahead.h"

namespace vrex::rpc {

// Which files of the sending get their start and done lines (transfer/progress/file_lines.h).
enum class FileLines { kEvery, kFirst, kNone };

class TreeUpload {
 public:
  using Skip = transfer::skipFunc;

  struct Settings {
    std::string root = {};
    // Makes a check of the files to leave out: each walk asks for its own, since the walks run
    // on threads of their own. Null: none is left out.
    std::function<Skip()> skip = nullptr;
    uint64_t chunk_size = 0;
    transfer::UploadLimits limits = {};
    // A check of the whole tree after the integrity walk (the leaderboard layout); null: none.
    std::function<Status(const std::string& root)> layout = nullptr;
    FileLines lines = FileLines::kEvery;
  };

  // Starts the walk of the sending.
  explicit TreeUpload(Settings settings);
  TreeUpload(const TreeUpload&) = delete;
  TreeUpload& operator=(const TreeUpload&) = delete;

  // The integrity pass: logs "file integrity check - start", walks the tree checking every name
  // not left out (isValidPathAndFilename) and the limits, runs the layout check, logs "file
  // integrity check - done"; gives the totals. Errors: the walk's, the name check's, a limit's
  // (CheckLimits), the layout's.
  Result<transfer::TransferTotals> Check();

  // Sends every walked file on `stream` in walk order, adding to `counters`; the file lines say
  // how far against `totals`. Every file Check() announced goes up, or the upload fails naming
  // the first that can't (NoLongerWalked, after draining the service's answers). Errors: the
  // walk's, a name or limit the grown tree no longer keeps to, a file that can't be read or sent.
  Status Send(transfer::UploadStreamRef stream, transfer::TransferTotals totals,
              transfer::TransferCounters& counters);

 private:
  // One more file of `size` bytes after `doneSize` bytes in `doneNumber` files: over a limit,
  // the tree's largest entries by that limit are logged and its fatal line given.
  Status CheckLimits(uint64_t doneSize, uint64_t doneNumber, uint64_t size) const;
  Skip MakeSkip() const { return settings_.skip ? settings_.skip() : nullptr; }

  const Settings settings_;
  transfer::AnnouncedFiles announced_;
  transfer::WalkAhead ahead_;
};

}  // namespace vrex::rpc
