// sendSingleFile on a real upload stream: what reaches the service, the progress counter, and a
// service that ends the call while the client sends.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "client/logger/logger.h"
#include "client/rpc/connection/connect.h"
#include "client/rpc/transfer/upload/drain.h"
#include "client/rpc/transfer/upload/send_file.h"
#include "tests/support/fake_front.h"

namespace vrex::rpc::transfer {
namespace {
namespace fs = std::filesystem;
using vrex::testing::Base64Decode;
using vrex::testing::FakeFront;

struct Sent {
  std::string filename;
  uint64_t filesize;
  uint64_t position;
  std::string chunk;
  bool operator==(const Sent&) const = default;
};

// For failure messages: {"many", 19, 8, "89abcdef"}.
void PrintTo(const Sent& sent, std::ostream* os) {
  *os << "{\"" << sent.filename << "\", " << sent.filesize << ", " << sent.position << ", \""
      << sent.chunk << "\"}";
}

// Picks the content messages out of what the service recorded for Run, in order; the command and
// the eos have no content and are passed over. A missing field reads as "" or 0, so a later piece
// of a file comes out as {"", 0, 4, "e"}.
std::vector<Sent> Contents(const FakeFront& front) {
  std::vector<Sent> out;
  for (const auto& m : front.Messages("Run")) {
    if (!m.contains("content")) continue;
    const auto& c = m["content"];
    // In the JSON form of protobuf messages a uint64 is a string and bytes are Base64, hence
    // stoull and the decoding.
    out.push_back({c.value("filename", ""), std::stoull(c.value("filesize", "0")),
                   std::stoull(c.value("position", "0")), Base64Decode(c.value("chunk", ""))});
  }
  return out;
}

std::string Write(const fs::path& dir, const std::string& name, const std::string& content) {
  // The stream is a temporary, destroyed at the end of this statement, so the content is flushed
  // and the file closed before its path is handed out.
  std::ofstream(dir / name, std::ios::binary) << content;
  return (dir / name).string();
}

TEST(SendSingleFileTest, PiecesFollowTheConvention) {
  FakeFront front(R"({"calls": {"Run": [{"recv": "eos"}, {"say": "ok"}]}})");
  Client client = newClient(front.address(), front.ca_pem()).value();
  Result<UploadStream> opened = client.front.Run();
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  UploadStream stream = *opened;
  ::protocol::FileDataToServer first;
  first.mutable_request()->set_command("run");
  ASSERT_TRUE(stream.Send(first).ok());

  const fs::path dir = front.dir();
  // Lengths around the chunk size of 4: nothing, exactly one chunk, one byte over, and 19 bytes,
  // which make four full chunks and a last one of 3.
  const struct {
    std::string name;
    std::string content;
  } files[] = {{"empty", ""}, {"one", "abcd"}, {"more", "abcde"}, {"many", "0123456789abcdefghi"}};
  ReadBuffer buffer(4, 2);  // fewer buffers than chunks: the read-ahead must wait for them
  // One counter and one buffer serve all the files here, so the sum at the end covers them
  // together and the buffer has to be usable again after each file.
  std::atomic<uint64_t> accum{0};
  for (const auto& f : files) {
    FileInfo info{.name = f.name, .size = f.content.size(), .type = fs::file_type::regular};
    const std::string rel = "sub\\" + f.name;  // a backslash travels as "/"
    Status s = sendSingleFile(Write(dir, f.name, f.content), rel, info, 4, buffer, stream, accum);
    ASSERT_TRUE(s.ok()) << s.error().message();
  }
  std::string preread = "read";
  FileInfo read_info{.name = "read", .size = 4, .type = fs::file_type::regular};
  ASSERT_TRUE(sendReadFile("pre\\read", read_info, preread, buffer, stream, accum).ok());
  EXPECT_EQ(preread, "read");  // lent, and given back
  // 0 + 4 + 5 + 19 from the files and 4 from the content in memory.
  EXPECT_EQ(accum.load(), 32u);
  ::protocol::FileDataToServer eos;
  eos.mutable_eos();
  ASSERT_TRUE(stream.Send(eos).ok());
  // An answer without a value is the end of the stream, so the service's record is compared only
  // after the call has ended.
  while (true) {
    Result<std::optional<::protocol::ExecuteResponse>> r = stream.Receive();
    ASSERT_TRUE(r.ok());
    if (!*r) break;
  }

  // Only the first piece of a file names it and gives its size; later ones have just a position,
  // advancing by 4. The empty file still takes one message, or the service would not hear of it.
  EXPECT_EQ(Contents(front), (std::vector<Sent>{
                                 {"sub/empty", 0, 0, ""},
                                 {"sub/one", 4, 0, "abcd"},
                                 {"sub/more", 5, 0, "abcd"},
                                 {"", 0, 4, "e"},
                                 {"sub/many", 19, 0, "0123"},
                                 {"", 0, 4, "4567"},
                                 {"", 0, 8, "89ab"},
                                 {"", 0, 12, "cdef"},
                                 {"", 0, 16, "ghi"},
                                 {"pre/read", 4, 0, "read"},
                             }));
}

TEST(SendSingleFileTest, AFileErrorEndsTheUploadAfterTheDrainingAndIsReturned) {
  FakeFront front(R"({"calls": {"Run": [{"recv": "end"}, {"say": "cut short"}]}})");
  Client client = newClient(front.address(), front.ca_pem()).value();
  const std::string missing = (front.dir() / "missing").string();
  const std::string shrunk = Write(front.dir(), "shrunk", "0123456");
  // Neither a link nor a FIFO (which would hold an open up) is read.
  const std::string link = (front.dir() / "link").string();
  const std::string fifo = (front.dir() / "fifo").string();
  fs::create_symlink(shrunk, link);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string changed = ": changed while it was being sent: not a regular file";
  const struct {
    std::string path;
    // The file "shrunk" holds 7 bytes. A claim of 8 runs out one byte short in the second chunk,
    // 20 runs out with whole chunks still to come, 3 is reached within the first chunk and 6
    // within the second.
    uint64_t size;  // what the walk said
    std::string error;
  } cases[] = {
      {missing, 3, "open " + missing + ": No such file or directory"},
      // Shorter than the walk said: it shrank in between.
      {shrunk, 8, "read " + shrunk + ": unexpected EOF"},
      {shrunk, 20, "read " + shrunk + ": unexpected EOF"},
      // Longer than the walk said: it grew in between, and only part of it would go.
      {shrunk, 3, shrunk + ": file changed as it was read"},
      {shrunk, 6, shrunk + ": file changed as it was read"},
      {link, 7, link + changed},
      {fifo, 7, fifo + changed},
  };
  // Each case gets a call of its own, since a failed file ends the upload on its stream.
  for (const auto& c : cases) {
    UploadStream stream = *client.front.Run();
    ReadBuffer buffer(4);
    std::atomic<uint64_t> accum{0};
    std::vector<std::string> lines;
    logger::SetWriter([&](std::string_view line) { lines.emplace_back(line); });
    Status s = sendSingleFile(c.path, "x", FileInfo{.name = "x", .size = c.size}, 4, buffer, stream,
                              accum);
    // The writer refers to lines, so it is taken out before that vector goes and before an ASSERT
    // can return early.
    logger::SetWriter(nullptr);
    ASSERT_FALSE(s.ok()) << c.error;
    EXPECT_EQ(s.error().message(), c.error);
    // The service's answer to the upload cut short was read and logged first.
    ASSERT_EQ(lines.size(), 1u) << c.error;
    EXPECT_NE(lines[0].find("msg=\"file upload failed: cut short\""), std::string::npos)
        << lines[0];
  }
}

TEST(SendSingleFileTest, AStreamTheServiceEndedIsDrainedAndTheSendErrorReturned) {
  // The service takes one message, answers, and ends the call with status 3, which gRPC calls
  // InvalidArgument.
  FakeFront front(
      R"({"calls": {"Run": [{"recv": 1}, {"say": "bad request"}, {"status": {"code": 3, "message": "no"}}]}})");
  Client client = newClient(front.address(), front.ca_pem()).value();
  UploadStream stream = *client.front.Run();
  ::protocol::FileDataToServer first;
  first.mutable_request()->set_command("run");
  ASSERT_TRUE(stream.Send(first).ok());

  std::vector<std::string> lines;
  logger::SetWriter([&](std::string_view line) { lines.emplace_back(line); });
  const std::string big = Write(front.dir(), "big", std::string(1 << 20, 'x'));
  ReadBuffer buffer(1024);
  std::atomic<uint64_t> accum{0};
  Status s;
  // Keep sending until the ended call refuses a message.
  for (int i = 0; i < 200 && s.ok(); ++i) {
    // A send can still succeed until the client learns that the call has ended, so one file may
    // not be enough. The bound of 200 rounds, 200 MiB in all, makes a call that never refuses fail
    // the test instead of looping for ever.
    s = sendSingleFile(big, "big", FileInfo{.name = "big", .size = 1 << 20}, 1024, buffer, stream,
                       accum);
  }
  logger::SetWriter(nullptr);
  ASSERT_FALSE(s.ok());
  std::string all;
  for (const auto& l : lines) all += l;
  EXPECT_NE(all.find("file upload failed: bad request"), std::string::npos) << all;
  EXPECT_NE(all.find("file upload failed: rpc error: code = InvalidArgument desc = no"),
            std::string::npos)
      << all;
}

}  // namespace
}  // namespace vrex::rpc::transfer
