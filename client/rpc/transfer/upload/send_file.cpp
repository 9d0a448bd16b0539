#include "client/rpc/transfer/upload/send_file.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <utility>

#include "client/base/channel.h"
#include "client/platform/source_files.h"
#include "client/rpc/transfer/upload/drain.h"

namespace vrex::rpc::transfer {
namespace {

// Reads exactly `length` bytes into `buffer` (resized to it).
Status ReadChunk(platform::InputFile& file, const std::string& path, std::string& buffer,
                 size_t length) {
  buffer.resize(length);
  size_t got = 0;
  while (got < length) {
    Result<size_t> n = file.Read(buffer.data() + got, length - got);
    if (!n) return n.error();
    if (*n == 0) return Error("read " + path + ": unexpected EOF");
    got += *n;
  }
  return Ok();
}

// A chunk read ahead, or the read error that ends the file.
struct Piece {
  std::string bytes;
  std::optional<Error> error;
};

// Reads the chunks of one open file on a thread of its own into the free buffers, handing them
// over in order. Stop() (also on destruction) ends it early and gives the buffers back.
class ReadAhead {
 public:
  ReadAhead(platform::InputFile& file, const std::string& path, uint64_t size, uint64_t chunkSize,
            std::vector<std::string>& buffers)
      : buffers_(buffers), free_(buffers.size()), ready_(buffers.size()) {
    for (std::string& b : buffers_) (void)free_.Send(std::move(b));
    thread_ = std::thread([this, &file, path, size, chunkSize] {
      for (uint64_t position = 0; position < size; position += chunkSize) {
        std::optional<std::string> buffer = free_.Receive();
        if (!buffer) return;
        Piece piece{std::move(*buffer), std::nullopt};
        const size_t length = static_cast<size_t>(std::min(chunkSize, size - position));
        if (Status s = ReadChunk(file, path, piece.bytes, length); !s) piece.error = s.error();
        // The last chunk goes only with a file that stayed as it was: not a mixture.
        if (!piece.error && position + length == size) {
          if (Status s = file.CheckUnchanged(size); !s) piece.error = s.error();
        }
        const bool failed = piece.error.has_value();
        if (!ready_.Send(std::move(piece)) || failed) return;
      }
    });
  }
  ~ReadAhead() { Stop(); }

  // The next chunk; the caller gives its buffer back with Release.
  Piece Next() {
    std::optional<Piece> piece = ready_.Receive();
    if (!piece) return Piece{{}, Error("read ahead ended")};
    return std::move(*piece);
  }
  void Release(std::string buffer) { (void)free_.Send(std::move(buffer)); }

  void Stop() {
    if (!thread_.joinable()) return;
    free_.Close();
    ready_.Close();
    thread_.join();
    // Every buffer comes home for the next file, whichever queue it waits in.
    size_t i = 0;
    while (std::optional<std::string> b = free_.Receive()) buffers_[i++] = std::move(*b);
    while (std::optional<Piece> p = ready_.Receive()) buffers_[i++] = std::move(p->bytes);
    for (; i < buffers_.size(); ++i) buffers_[i].clear();
  }

 private:
  std::vector<std::string>& buffers_;
  Channel<std::string> free_;
  Channel<Piece> ready_;
  std::thread thread_;
};

// A content message is always followed by another (content, or the eos that ends the upload):
// small ones may gather before the connection sends them. A refused one is drained for by the
// caller, like every other reason why a file could not be sent.
Status SendMessage(UploadStreamRef stream, const ::protocol::FileDataToServer& message) {
  return stream.Send(message, /*moreFollows=*/true);
}

// sendSingleFile up to its first error, which the caller drains for; `buffers` and `message` are
// the read buffer's.
Status SendFile(const std::string& path, const std::string& relPath, const FileInfo& info,
                uint64_t chunkSize, std::vector<std::string>& buffers,
                ::protocol::FileDataToServer& message, UploadStreamRef stream,
                std::atomic<uint64_t>& accumSize) {
  ::protocol::FileDataToServer::TypeContent* content = message.mutable_content();
  content->set_filename(WireName(relPath));
  content->set_filesize(info.size);
  content->set_position(0);
  content->clear_chunk();

  if (info.size == 0) return SendMessage(stream, message);
  if (chunkSize == 0) return Error(path + ": invalid chunk size 0");

  Result<platform::InputFile> file = OpenWalkedFile(path, info);
  if (!file) return file.error();

  if (info.size <= chunkSize) {
    // One message: read straight into it.
    std::string& buffer = buffers.front();
    if (Status s = ReadChunk(*file, path, buffer, static_cast<size_t>(info.size)); !s) return s;
    if (Status s = file->CheckUnchanged(info.size); !s) return s;
    content->mutable_chunk()->swap(buffer);
    Status sent = SendMessage(stream, message);
    content->mutable_chunk()->swap(buffer);
    if (!sent) return sent;
    accumSize.fetch_add(info.size);
    return Ok();
  }

  ReadAhead ahead(*file, path, info.size, chunkSize, buffers);
  for (uint64_t position = 0; position < info.size; position += chunkSize) {
    Piece piece = ahead.Next();
    if (piece.error) {
      ahead.Release(std::move(piece.bytes));
      return *piece.error;
    }
    const uint64_t length = piece.bytes.size();
    if (position > 0) {
      content->clear_filename();
      content->set_filesize(0);
    }
    content->set_position(position);
    content->mutable_chunk()->swap(piece.bytes);
    Status sent = SendMessage(stream, message);
    content->mutable_chunk()->swap(piece.bytes);
    ahead.Release(std::move(piece.bytes));
    if (!sent) return sent;
    accumSize.fetch_add(length);
  }
  return Ok();
}

}  // namespace

ReadBuffer::ReadBuffer(uint64_t chunkSize, size_t count)
    : chunk_size_(chunkSize), buffers_(std::max<size_t>(count, 2)) {}

std::string WireName(const std::string& relPath) {
  std::string name = relPath;
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

Status sendReadFile(const std::string& relPath, const FileInfo& info, std::string& content,
                    ReadBuffer& readBuf, UploadStreamRef stream, std::atomic<uint64_t>& accumSize) {
  ::protocol::FileDataToServer& message = readBuf.message_;
  ::protocol::FileDataToServer::TypeContent* content_message = message.mutable_content();
  content_message->set_filename(WireName(relPath));
  content_message->set_filesize(info.size);
  content_message->set_position(0);
  content_message->mutable_chunk()->swap(content);
  Status sent = SendMessage(stream, message);
  content_message->mutable_chunk()->swap(content);
  content_message->clear_chunk();
  if (!sent) return abandonUpload(stream, sent.error());
  accumSize.fetch_add(content.size());
  return Ok();
}

Status sendSingleFile(const std::string& path, const std::string& relPath, const FileInfo& info,
                      uint64_t chunkSize, ReadBuffer& readBuf, UploadStreamRef stream,
                      std::atomic<uint64_t>& accumSize) {
  Status sent = SendFile(path, relPath, info, chunkSize, readBuf.buffers_, readBuf.message_, stream,
                         accumSize);
  if (!sent) return abandonUpload(stream, sent.error());
  return Ok();
}

}  // namespace vrex::rpc::transfer
