// "dataset push" of vrex.exe under wine: a Windows folder sent to a slow service with the
// once-a-second progress lines, and Ctrl-C while the upload waits for the service.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>

#include "tests/support/fake_front.h"
#include "tests/support/run_support.h"
#include "tests/support/scenarios.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string LastLine(const std::string& text) {
  const size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start + 1));
}

// `count` files of 1 MiB that do not compress, in `dir`.
void PutRandomFiles(const fs::path& dir, int count) {
  fs::create_directories(dir);
  std::mt19937_64 random(7);
  std::string bytes(1 << 20, '\0');
  for (int i = 0; i < count; ++i) {
    for (size_t k = 0; k < bytes.size(); k += 8) {
      const uint64_t v = random();
      std::memcpy(&bytes[k], &v, 8);
    }
    WriteFile(dir / ("f" + std::to_string(10 + i)), bytes);
  }
}

TEST(WindowsDatasetPushTest, ASlowUploadShowsProgressLinesAndTheSummaryLast) {
  // 16 MiB in 64 KiB pieces to a service that takes 20 ms per message: the client waits
  // seconds for it.
  TempDir work;
  PutRandomFiles(work.path() / "ds" / "big", 16);
  FakeFront front(Pushing(json::array({json{{"pace", 20}}})));
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem(),
               {.chunk_size = 64 << 10, .dataset_limit = 1 << 30});
  ProcessResult r = client.Run({"dataset", "push", "mnist", WindowsPath(work.path() / "ds")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Contains(r.err, "msg=\"sending - 16 files 16 MiB - start\"")) << r.err;
  // The first file in walk order has its own lines, named as a local path below the pushed
  // folder: with the system's separator (escaped in the line).
  EXPECT_TRUE(Contains(r.err, R"(msg="big\\f10 1.0 MiB - start")")) << r.err;
  EXPECT_TRUE(Contains(r.err, "msg=\"sending - (")) << r.err;
  EXPECT_TRUE(Contains(r.err, "/16 MiB ")) << r.err;
  EXPECT_TRUE(Contains(r.err, " ETA: ")) << r.err;
  EXPECT_TRUE(Contains(LastLine(r.err), "msg=\"sending - 16 files 16 MiB ")) << r.err;
  std::vector<json> sinks;
  for (const json& rec : front.Records()) {
    if (rec["event"] == "sink") sinks.push_back(rec);
  }
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_EQ(sinks[0]["bytes"], 16 << 20);
}

TEST(WindowsDatasetPushTest, CtrlCWhileTheUploadWaitsForTheServiceAborts) {
  TempDir work;
  PutRandomFiles(work.path() / "ds", 32);
  FakeFront front(Pushing(json::array({json{{"hang", true}}})));
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem(),
               {.chunk_size = 64 << 10, .dataset_limit = 1 << 30});
  ProcessOptions options;
  options.env_set = {client.AuthDirVariable()};
  // Pressed once the upload has begun; the service reads nothing, so it cannot end first.
  options.interrupt_on_output = "sending - 32 files 32 MiB - start";
  ProcessResult r = RunProcess(
      WineCommand({"dataset", "push", "mnist", WindowsPath(work.path() / "ds")}), options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\n");
  // The line end, then the abort line alone: the send the watcher's cancel broke says nothing.
  const std::vector<std::string> log = LogMessages(r.err);
  ASSERT_FALSE(log.empty()) << r.err;
  EXPECT_EQ(log.back(), "dataset push aborted: Interrupted by user") << r.err;
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    const std::string& m = log[i];
    EXPECT_TRUE(m == "file integrity check - start" || m == "file integrity check - done" ||
                m == "sending - 32 files 32 MiB - start" || m == "f10 1.0 MiB - start" ||
                m.starts_with("sending - ("))
        << m;
  }
}

}  // namespace
}  // namespace vrex::testing
