// The download's own pieces: where a service-sent name lands, and the receiving task's order and
// its promise never to refill a record the reader still holds.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "client/rpc/transfer/download/download_name.h"
#include "client/rpc/transfer/download/receiving_task.h"

namespace vrex::rpc::transfer {
namespace {

TEST(DownloadNameTest, NamesAreCleanedBelowTheDestinationOrRefused) {
  const std::string kOutside = ": file name leads outside the destination directory";
  const std::string kReserved = ": file name is reserved on Windows";
  const struct {
    std::string name;
    std::vector<std::string> parts;  // empty: refused
    std::string refusal = "";        // the error after the name, when refused
  } cases[] = {
      {"a.txt", {"a.txt"}},
      {"a/b/c.txt", {"a", "b", "c.txt"}},
      {"a//b/./c.txt", {"a", "b", "c.txt"}},
      {"a/../b.txt", {"b.txt"}},
      {"a/b/", {"a", "b"}},
      {".env", {".env"}},
      {"console.txt", {"console.txt"}},
      {"com10/lpt/auxiliary", {"com10", "lpt", "auxiliary"}},
      {"../x", {}, kOutside},
      {"a/../../x", {}, kOutside},
      {"..", {}, kOutside},
      {"/etc/passwd", {}, kOutside},
      {"", {}, kOutside},
      {".", {}, kOutside},
      {"a/..", {}, kOutside},
      {std::string("a\0b", 3), {}, kOutside},
#ifdef _WIN32
      {"C:\\x", {}, kOutside},
      {"C:x", {}, kOutside},
      {"c:/x", {}, kOutside},
      {"\\\\server\\share\\x", {}, kOutside},
      {"//server/share/x", {}, kOutside},
      {"\\\\?\\C:\\x", {}, kOutside},
      {"\\x", {}, kOutside},
      {"a\\..\\..\\x", {}, kOutside},
      {"a:stream", {}, kOutside},
      {"a\\b", {"a", "b"}},
      // Devices, whatever the case and the extension, anywhere in the name.
      {"CON", {}, kReserved},
      {"aux.txt", {}, kReserved},
      {"d/Nul.tar.gz", {}, kReserved},
      {"prn /x", {}, kReserved},
      {"com0", {}, kReserved},
      {"COM9.log", {}, kReserved},
      {"lpt1/x", {}, kReserved},
      {"LPT0", {}, kReserved},
      // Names Windows would shorten.
      {"b.", {}, kReserved},
      {"b ", {}, kReserved},
      {"a./b", {}, kReserved},
      {"d/...", {}, kReserved},
#else
      {"a\\b", {"a\\b"}},  // an ordinary character here
      {"aux.txt", {"aux.txt"}},
      {"b./c ", {"b.", "c "}},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<std::string>> parts = NameBelowDestination(c.name);
    if (c.parts.empty()) {
      ASSERT_FALSE(parts.ok());
      EXPECT_EQ(parts.error().message(), c.name + c.refusal);
    } else {
      ASSERT_TRUE(parts.ok()) << parts.error().message();
      EXPECT_EQ(*parts, c.parts);
    }
  }
}

TEST(DownloadNameTest, DestinationAndShownPaths) {
  EXPECT_EQ(CleanDestination("out/"), "out");
  EXPECT_EQ(CleanDestination("./out/x/.."), "out");
  EXPECT_EQ(CleanDestination(""), ".");
  EXPECT_EQ(CleanDestination("/"), "/");
#ifndef _WIN32
  EXPECT_EQ(LocalPathText("out", {"a", "b.txt"}), "out/a/b.txt");
  EXPECT_EQ(LocalPathText(".", {"a", "b.txt"}), "a/b.txt");
  EXPECT_EQ(LocalPathText("/", {"b.txt"}), "/b.txt");
#endif
}

::protocol::FileDataToClient Numbered(uint64_t n) {
  ::protocol::FileDataToClient m;
  m.mutable_content()->set_position(n);
  m.mutable_content()->set_chunk(std::string(64, static_cast<char>('a' + n % 26)));
  return m;
}

TEST(ReceivingTaskTest, HandsOverInOrderThenTheEnd) {
  uint64_t sent = 0;
  ReceivingTask task([&](::protocol::FileDataToClient& m) -> Result<bool> {
    if (sent == 100) return false;
    m = Numbered(sent++);
    return true;
  });
  for (uint64_t n = 0; n < 100; ++n) {
    const MsgAndErr& record = task.Next();
    ASSERT_FALSE(record.End);
    ASSERT_FALSE(record.Err);
    ASSERT_EQ(record.Msg.content().position(), n);
  }
  EXPECT_TRUE(task.Next().End);
  // Asking past the end is the caller's fault, and said so.
  const MsgAndErr& past = task.Next();
  EXPECT_FALSE(past.End);
  ASSERT_TRUE(past.Err);
  EXPECT_EQ(past.Err->kind(), ErrorKind::kInternal);
  EXPECT_EQ(past.Err->message(), "download records taken after the end");
}

// Waits until `done` holds; false when it did not within a generous bound.
bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(ReceivingTaskTest, ARecordBeingReadIsNeverRefilledWhileTheNetworkRunsAhead) {
  constexpr uint64_t kMessages = 200;
  std::atomic<uint64_t> received{0};
  ReceivingTask task([&](::protocol::FileDataToClient& m) -> Result<bool> {
    uint64_t n = received.load();
    if (n == kMessages) return Error("stream broken");
    m = Numbered(n);
    received = n + 1;
    return true;
  });
  // Before anything is read: every waiting record filled, and one more held back.
  ASSERT_TRUE(WaitUntil([&] { return task.WaitingForRoom(); }));
  EXPECT_EQ(received.load(), ReceivingTask::kAhead + 1);
  for (uint64_t n = 0; n < kMessages; ++n) {
    const MsgAndErr& record = task.Next();
    const ::protocol::FileDataToClient copy = record.Msg;
    // Let the task fill everything it may, then check the held record is as it was.
    ASSERT_TRUE(WaitUntil([&] { return task.WaitingForRoom() || received.load() == kMessages; }));
    EXPECT_LE(received.load(), n + 1 + ReceivingTask::kAhead + 1);
    ASSERT_EQ(record.Msg.content().position(), n);
    ASSERT_EQ(record.Msg.SerializeAsString(), copy.SerializeAsString());
  }
  const MsgAndErr& last = task.Next();
  ASSERT_TRUE(last.Err.has_value());
  EXPECT_EQ(last.Err->message(), "stream broken");
}

TEST(ReceivingTaskTest, LargePiecesAreReadAheadOnlyUpToTheByteBound) {
  std::atomic<uint64_t> received{0};
  ReceivingTask task([&](::protocol::FileDataToClient& m) -> Result<bool> {
    m.mutable_content()->set_chunk(std::string(1 << 20, 'x'));
    ++received;
    return true;
  });
  const MsgAndErr& first = task.Next();
  EXPECT_EQ(first.Bytes, 1u << 20);
  // One with the reader, eight waiting (8 MiB), one received and held back.
  const uint64_t held = 1u + (ReceivingTask::kAheadBytes >> 20) + 1u;
  ASSERT_TRUE(WaitUntil([&] { return received.load() >= held && task.WaitingForRoom(); }));
  EXPECT_EQ(received.load(), held);
  task.Next();
  EXPECT_EQ(first.Msg.content().chunk().size(), 0u);  // freed once the reader moved on
}

TEST(ReceivingTaskTest, StoppingReleasesATaskWaitingForRoom) {
  // Small pieces fill every record; large ones reach the byte bound first.
  for (const size_t piece : {size_t{64}, size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    std::atomic<uint64_t> received{0};
    std::optional<ReceivingTask> task;
    task.emplace([&](::protocol::FileDataToClient& m) -> Result<bool> {
      m.mutable_content()->set_chunk(std::string(piece, 'x'));
      ++received;
      return true;
    });
    ASSERT_TRUE(WaitUntil([&] { return task->WaitingForRoom(); }));
    const uint64_t before = received.load();
    EXPECT_GT(before, 1u);
    task->Stop();
    task.reset();                        // returns once the task has left
    EXPECT_EQ(received.load(), before);  // and it took no record after the stop
  }
}

}  // namespace
}  // namespace vrex::rpc::transfer
