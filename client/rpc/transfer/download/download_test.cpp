// The download's own pieces: where a service-sent name lands, the receiving task's order and
// its promise never to refill a record the reader still holds, and the small files written by
// other threads: every byte where it belongs, the earliest failure, and nothing but file
// content handed over before them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "client/platform/system.h"
#include "client/rpc/transfer/download/download_file_pool.h"
#include "client/rpc/transfer/download/download_name.h"
#include "client/rpc/transfer/download/download_writer.h"
#include "client/rpc/transfer/download/receiving_task.h"
#include "client/util/home.h"

namespace vrex::rpc::transfer {
namespace {

TEST(DownloadNameTest, NamesAreCleanedBelowTheDestinationOrRefused) {
  const std::string kOutside = ": file name leads outside the destination directory";
  const std::string kReserved = ": file name is reserved on Windows";
  struct Case {
    std::string name;
    std::vector<std::string> parts;  // empty: refused
    std::string refusal = "";        // the error after the name, when refused
  };
  std::vector<Case> cases = {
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
  };
  const std::vector<Case> windows = {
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
  };
  const std::vector<Case> others = {
      {"a\\b", {"a\\b"}},  // an ordinary character here
      {"aux.txt", {"aux.txt"}},
      {"b./c ", {"b.", "c "}},
  };
  for (const Case& c : platform::kWindows ? windows : others) cases.push_back(c);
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

// The writer a receiving task settles before anything but file content is handed over; these
// tests give it no file.
struct NoFiles {
  TransferTotals totals;
  TransferCounters counters;
  DownloadWriter writer{"unused", false, counters, totals};
};

TEST(ReceivingTaskTest, HandsOverInOrderThenTheEnd) {
  uint64_t sent = 0;
  NoFiles files;
  ReceivingTask task(files.writer, [&](MsgAndErr& r) -> Result<bool> {
    ::protocol::FileDataToClient& m = r.Msg;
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
  NoFiles files;
  ReceivingTask task(files.writer, [&](MsgAndErr& r) -> Result<bool> {
    ::protocol::FileDataToClient& m = r.Msg;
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

// Records that followed one another without a wait are handed over without waking the reader
// for each; still, before the task waits for the network, the reader has every one of them.
TEST(ReceivingTaskTest, ARunHandedOverQuietlyReachesTheReaderBeforeTheTaskWaits) {
  constexpr uint64_t kRun = ReceivingTask::kWakeEvery / 2;
  uint64_t sent = 0;
  std::mutex mutex;
  std::condition_variable changed;
  bool start = false;    // the reader is about to wait for the first record
  bool release = false;  // the reader has the run
  auto waitFor = [&](const bool& flag) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return flag; });
  };
  auto set = [&](bool& flag) {
    {
      std::lock_guard lock(mutex);
      flag = true;
    }
    changed.notify_all();
  };
  NoFiles files;
  ReceivingTask task(
      files.writer,
      [&](MsgAndErr& r) -> Result<bool> {
        if (sent == 0) waitFor(start);
        if (sent == kRun) {  // the network is quiet until the reader has the run
          waitFor(release);
          return false;
        }
        r.Msg = Numbered(sent++);
        return true;
      },
      [&] { return sent < kRun; });
  std::atomic<uint64_t> taken{0};
  std::thread reader([&] {
    set(start);  // the task has to wake first: the reader is waiting by then
    for (uint64_t n = 0; n < kRun; ++n) {
      EXPECT_EQ(task.Next().Msg.content().position(), n);
      ++taken;
    }
  });
  EXPECT_TRUE(WaitUntil([&] { return taken.load() == kRun; }));
  set(release);
  reader.join();
  EXPECT_TRUE(task.Next().End);
}

TEST(ReceivingTaskTest, LargePiecesAreReadAheadOnlyUpToTheByteBound) {
  std::atomic<uint64_t> received{0};
  NoFiles files;
  ReceivingTask task(files.writer, [&](MsgAndErr& r) -> Result<bool> {
    ::protocol::FileDataToClient& m = r.Msg;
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
    NoFiles files;
    std::optional<ReceivingTask> task;
    task.emplace(files.writer, [&](MsgAndErr& r) -> Result<bool> {
      ::protocol::FileDataToClient& m = r.Msg;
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

namespace fs = std::filesystem;

class DownloadWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vrex-download-writer-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Destination() const { return util::PathToUtf8(dir_); }
  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  TransferTotals totals_;
  TransferCounters counters_;
};

// A whole file in one message: its header.
::protocol::FileDataToClient::TypeContent Whole(const std::string& name, const std::string& bytes) {
  ::protocol::FileDataToClient::TypeContent content;
  content.set_filename(name);
  content.set_filesize(bytes.size());
  content.set_chunk(bytes);
  return content;
}

std::string Bytes(size_t n, size_t size) {
  std::string bytes = std::to_string(n) + ":";
  while (bytes.size() < size) bytes += static_cast<char>('a' + (n + bytes.size()) % 26);
  bytes.resize(size);
  return bytes;
}

// Small files (some empty, one at the size limit) mixed with larger ones, across directories
// and straight in the destination: each lands whole under its name and is counted once.
TEST_F(DownloadWriterTest, FilesWrittenByOtherThreadsLandWholeAndCounted) {
  constexpr size_t kFiles = 500;
  auto name = [](size_t n) { return "d" + std::to_string(n / 120) + "/f" + std::to_string(n); };
  auto size = [](size_t n) -> size_t {
    if (n % 97 == 5) return 0;
    if (n % 150 == 7) return DownloadFilePool::kMaxFileSize + 1;
    if (n == 300) return DownloadFilePool::kMaxFileSize;
    return 1 + n % 3000;
  };
  uint64_t total = 0;
  {
    DownloadWriter writer(Destination(), false, counters_, totals_);
    for (size_t n = 0; n < kFiles; ++n) {
      const std::string file = n % 50 == 0 ? "top" + std::to_string(n) : name(n);
      Status s = writer.Content(Whole(file, Bytes(n, size(n))));
      ASSERT_TRUE(s.ok()) << s.error().message();
      total += size(n);
    }
    Status s = writer.Finish();
    ASSERT_TRUE(s.ok()) << s.error().message();
    EXPECT_EQ(counters_.accumNumber.load(), kFiles);
    EXPECT_EQ(counters_.accumSize.load(), total);
  }
  for (size_t n = 0; n < kFiles; ++n) {
    const fs::path file = dir_ / (n % 50 == 0 ? "top" + std::to_string(n) : name(n));
    ASSERT_EQ(Read(file), Bytes(n, size(n))) << file;
  }
}

// Two files in the way (no force): the download stops with the earlier one's error whichever
// thread met its file first, the files before it are whole, and neither file in the way changed.
TEST_F(DownloadWriterTest, TheEarliestFailureOfTheOtherThreadsStopsTheDownload) {
  fs::create_directories(dir_ / "d");
  std::ofstream(dir_ / "d" / "f100", std::ios::binary) << "old 100";
  std::ofstream(dir_ / "d" / "f150", std::ios::binary) << "old 150";
  DownloadWriter writer(Destination(), false, counters_, totals_);
  Status failed;
  for (size_t n = 0; n < 400 && failed.ok(); ++n) {
    failed = writer.Content(Whole("d/f" + std::to_string(n), Bytes(n, 100)));
  }
  if (failed.ok()) failed = writer.Finish();
  ASSERT_FALSE(failed.ok());
  const std::string shown = LocalPathText(writer.destination(), {"d", "f100"});
  EXPECT_EQ(failed.error().message().rfind("open " + shown + ": ", 0), 0u)
      << failed.error().message();
  for (size_t n = 0; n < 100; ++n) {
    ASSERT_EQ(Read(dir_ / "d" / ("f" + std::to_string(n))), Bytes(n, 100)) << n;
  }
  EXPECT_EQ(Read(dir_ / "d" / "f100"), "old 100");
  EXPECT_EQ(Read(dir_ / "d" / "f150"), "old 150");
}

// Service text, the totals, the end and a failure find every file received before them on disk
// and counted: a failure ends the call, and the totals' check reads the counters.
TEST_F(DownloadWriterTest, WhatIsNotFileContentComesAfterTheFilesBeforeIt) {
  constexpr size_t kFiles = 100;
  for (const bool end : {true, false}) {
    SCOPED_TRACE(end ? "service text, then the end" : "a failure");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    TransferCounters counters;
    DownloadWriter writer(Destination(), false, counters, totals_);
    size_t sent = 0;
    ReceivingTask task(writer, [&](MsgAndErr& r) -> Result<bool> {
      ::protocol::FileDataToClient& m = r.Msg;
      const size_t n = sent++;
      m.Clear();
      if (n < kFiles) {
        *m.mutable_content() = Whole("d/f" + std::to_string(n), Bytes(n, 10));
      } else if (n == kFiles && end) {
        m.mutable_response()->set_msg("text");
      } else if (end) {
        return false;
      } else {
        return Error("stream broken");
      }
      return true;
    });
    for (size_t n = 0; n < kFiles; ++n) {
      const MsgAndErr& record = task.Next();
      ASSERT_TRUE(record.Msg.has_content());
      Status s = writer.Content(record.Msg.content());
      ASSERT_TRUE(s.ok()) << s.error().message();
    }
    const MsgAndErr& after = task.Next();
    EXPECT_FALSE(after.Msg.has_content());
    EXPECT_EQ(counters.accumNumber.load(), kFiles);
    EXPECT_EQ(Read(dir_ / "d" / ("f" + std::to_string(kFiles - 1))), Bytes(kFiles - 1, 10));
    if (end) {
      EXPECT_TRUE(task.Next().End);
    } else {
      EXPECT_TRUE(after.Err.has_value());
    }
  }
}

}  // namespace
}  // namespace vrex::rpc::transfer
