// Putting the new client together from GetClient pieces: every order the service may get wrong.
#include "client/updater/client_download.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrex::updater {
namespace {

struct Piece {
  uint64_t position;
  uint64_t filesize;
  size_t length;
};

struct Case {
  std::string name;
  std::vector<Piece> pieces;
  std::string error;  // from the last piece, or from the end when every piece was taken
};

// Runs the pieces (chunk bytes 'a', 'b', ... per piece); the first error, or the end's.
Status Feed(const std::vector<Piece>& pieces, ClientDownload& download) {
  char fill = 'a';
  for (const Piece& p : pieces) {
    ::protocol::GetClientResponse::TypeContent content;
    content.set_position(p.position);
    content.set_filesize(p.filesize);
    content.set_chunk(std::string(p.length, fill++));
    if (Status added = download.Add(content); !added) return added;
  }
  return download.Finish();
}

TEST(ClientDownloadTest, PiecesInOrderMakeTheFile) {
  ClientDownload download;
  ASSERT_TRUE(Feed({{0, 10, 4}, {4, 0, 6}}, download).ok());
  EXPECT_EQ(download.bytes(), "aaaabbbbbb");

  ClientDownload nothing;
  EXPECT_TRUE(Feed({}, nothing).ok());
  EXPECT_EQ(nothing.bytes(), "");

  // The announced size is the service's word; room for it is not taken blindly.
  ClientDownload huge;
  ::protocol::GetClientResponse::TypeContent first;
  first.set_filesize(uint64_t{1} << 62);
  first.set_chunk("x");
  EXPECT_TRUE(huge.Add(first).ok());
  EXPECT_EQ(huge.Finish().error().message(), "invalid file size");
}

TEST(ClientDownloadTest, WrongSequencesAreRefused) {
  const std::vector<Case> cases = {
      {"more than announced", {{0, 10, 4}, {4, 0, 7}}, "file size overflow"},
      {"gap", {{0, 10, 4}, {5, 0, 3}}, "invalid write position"},
      {"overlap", {{0, 10, 4}, {3, 0, 3}}, "invalid write position"},
      {"size on a later piece", {{0, 10, 4}, {4, 10, 6}}, "invalid stream message sequence"},
      {"second first piece", {{0, 10, 4}, {0, 0, 6}}, "invalid stream message sequence"},
      {"later piece first", {{4, 0, 6}}, "invalid stream message sequence"},
      {"cut short", {{0, 10, 4}}, "invalid file size"},
      {"first piece longer than announced", {{0, 4, 10}}, "invalid file size"},
      {"size checked before position", {{0, 10, 4}, {9, 0, 7}}, "file size overflow"},
  };
  for (const Case& c : cases) {
    ClientDownload download;
    Status s = Feed(c.pieces, download);
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error().message(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace vrex::updater
