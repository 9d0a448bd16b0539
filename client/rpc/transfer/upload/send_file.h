#pragma once
// Sending one file on an upload stream (Run, UploadDataset) as `content` messages.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/base/result.h"
#include "client/rpc/transfer/upload/upload_stream.h"
#include "client/rpc/transfer/upload/walk.h"
#include "protocol/front.pb.h"

namespace vrex::rpc::transfer {

// The memory an upload reads into: a small, fixed number of buffers of one chunk each, made once
// per upload and reused for every chunk of every file. While one chunk is compressed and sent,
// the next ones are read into the other buffers, so a large file costs the slowest of reading
// and sending, not their sum; memory stays at `count` chunks whatever the file size.
class ReadBuffer {
 public:
  explicit ReadBuffer(uint64_t chunkSize, size_t count = 4);
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;

  uint64_t chunk_size() const { return chunk_size_; }

 private:
  friend Status sendSingleFile(const std::string&, const std::string&, const FileInfo&, uint64_t,
                               ReadBuffer&, UploadStreamRef, std::atomic<uint64_t>&);
  friend Status sendReadFile(const std::string&, const FileInfo&, std::string&, ReadBuffer&,
                             UploadStreamRef, std::atomic<uint64_t>&);
  uint64_t chunk_size_;
  std::vector<std::string> buffers_;      // each sized on first use
  ::protocol::FileDataToServer message_;  // reused: no allocation per message
};

// Sends the file at `path` (`info` from the walk) as content messages of at most `chunkSize`
// bytes: the first carries `filename` (`relPath` with "/" separators) and `filesize`, each its
// `position`; an empty file is one message without chunk and is not opened. Adds every sent
// chunk's length to `accumSize` (the progress task of the dataset upload reads it meanwhile).
//
// Errors: the file can't be opened or read ("open <path>: <reason>", "read <path>: <reason>",
// "<path>: removed before it was sent", "<path>: changed while it was being sent: ..."), it ends
// before `info.size` bytes ("read <path>: unexpected EOF"), a chunk size of 0 for a non-empty
// file, or the stream refuses a message. The upload ends there: the answers still on the stream
// are logged first (recvRemainedMessageOnError), then the error is returned.
Status sendSingleFile(const std::string& path, const std::string& relPath, const FileInfo& info,
                      uint64_t chunkSize, ReadBuffer& readBuf, UploadStreamRef stream,
                      std::atomic<uint64_t>& accumSize);

// sendSingleFile for a file already read whole into `content` (`info.size` bytes, at most one
// chunk): one message. `content` is lent to the message and given back.
Status sendReadFile(const std::string& relPath, const FileInfo& info, std::string& content,
                    ReadBuffer& readBuf, UploadStreamRef stream, std::atomic<uint64_t>& accumSize);

// The name a file travels under: `relPath` with every backslash turned into "/".
std::string WireName(const std::string& relPath);

}  // namespace vrex::rpc::transfer
