// "dataset push" end to end: the name and tag rules, the limit display, the evaluation script,
// the upload stream as the service receives it, the pre-mounted form, the leaderboard layout,
// and the progress lines of a slow upload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>

#include "tests/support/fake_front.h"
#include "tests/support/fault_shim.h"
#include "tests/support/logged_in.h"
#include "tests/support/scenarios.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// An empty `part` is found in any text, so a table row with no expected line has to skip this
// check, as the name and tag test does for an empty `info`.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// With this step the service records the request as a message and the rest of the stream as one
// "sink" record holding the number of messages and bytes. Tests that look at single messages after
// the request therefore use the "recv" step instead.
const json kSink = json::array({json{{"sink", true}}});

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// an empty "ds" in it. Cases looped over inside one test share that directory and have to undo
// their own changes.
class DatasetPushTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(Dataset()); }
  // With an empty `relative` the result ends in a separator (".../ds/"), because appending an
  // empty path adds one. Where the path must end in "ds" itself, take `parent_path()` of a file in
  // it. An absolute `relative` would replace the whole path.
  fs::path Dataset(const std::string& relative = "") const {
    return work_.path() / "ds" / relative;
  }
  void Put(const std::string& relative, const std::string& content) const {
    fs::create_directories(Dataset(relative).parent_path());
    WriteFile(Dataset(relative), content);
  }
  // Takes `login` and `options` by value and overwrites the address, the CA and the working
  // directory, so a caller sets just the other fields, such as the limit, the chunk size or the
  // timeout. Since the program runs in `work_`, an argument "ds" names the test's dataset.
  ProcessResult Push(const FakeFront& front, const std::vector<std::string>& args, Login login = {},
                     ProcessOptions options = {}) const {
    login.address = front.address();
    login.ca_pem = front.ca_pem();
    std::vector<std::string> argv{"dataset", "push"};
    argv.insert(argv.end(), args.begin(), args.end());
    options.cwd = work_.str();
    return LoggedIn(login).Run(argv, options);
  }

  TempDir work_;
};

// These texts hold real line breaks, yet the test counts the whole message as one line of the
// error output, so the log has to write the breaks in escaped form.
const std::string kValidName =
    "valid characters in a dataset name are\n"
    "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
    "0 1 2 3 4 5 6 7 8 9 _ -";
const std::string kValidTag =
    "valid characters in a tag are\n"
    "A B C D E F G H I J K L M N O P Q R S T U V W X Y Z\n"
    "a b c d e f g h i j k l m n o p q r s t u v w x y z\n"
    "0 1 2 3 4 5 6 7 8 9 _ -";

// The tag cases sit at the edges of the rules: seven tags are refused here while the stream test
// below sends six, and 51 characters are one more than the 50 the message names. In "#a##b" the
// refused tag is the empty one between the two signs, so nothing follows "invalid tag: ". The last
// case relies on SetUp having made "ds" a directory.
TEST_F(DatasetPushTest, NamesAndTagsAreJudgedBeforeAnythingIsSent) {
  FakeFront front(Pushing(kSink));
  const struct {
    std::vector<std::string> args;
    std::string info;  // empty: none
    std::string fatal;
  } cases[] = {
      {{"Data", "ds"}, "", "cannot use keyword as a dataset name: Data"},
      {{std::string(21, 'a'), "ds"}, "", "too long dataset name: " + std::string(21, 'a')},
      {{"my.data", "ds"}, "invalid dataset name: my.data", kValidName},
      {{"mnist", "ds", "-t", "#a#b#c#d#e#f#g"}, "", "too many number of tags: #a#b#c#d#e#f#g"},
      {{"mnist", "ds", "-t", "#a##b"}, "invalid tag: ", kValidTag},
      {{"mnist", "ds", "-t", "#a#"}, "", "empty tag at the end: #a#"},
      {{"mnist", "ds", "-t", "a#"}, "", "tag should start with #"},
      {{"mnist", "ds", "-t", "#" + std::string(51, 't')},
       "",
       "too long tag. maximum length of a tag is 50"},
      {{"mnist", "ds", "-t", "#NONE"}, "", "cannot use keyword as a tag: NONE"},
      {{"mnist", "ds", "-e", "missing/evaluation.py"}, "", "missing/evaluation.py: no such a file"},
      {{"mnist", "ds", "-e", "ds"}, "", "ds: not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(json(c.args).dump());
    ProcessResult r = Push(front, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::vector<std::string> lines = Lines(r.err);
    // This has to end the test on a mismatch, because `lines[0]` and `lines.back()` below may not
    // be used on an empty list.
    ASSERT_EQ(lines.size(), c.info.empty() ? 1u : 2u) << r.err;
    if (!c.info.empty()) {
      EXPECT_TRUE(Has(lines[0], Logged("info", c.info))) << lines[0];
    }
    EXPECT_TRUE(Has(lines.back(), Logged("fatal", c.fatal))) << lines.back();
  }
  // One service is shared by all the cases, so this single look at the end covers each of them.
  EXPECT_TRUE(front.Records().empty());
}

TEST_F(DatasetPushTest, ShowLimitsNeedsNoArgumentsAndSendsNothing) {
  FakeFront front(Pushing(kSink));
  // The first list is spelled out as a vector to give the braces an element type, which the second
  // then takes. The second holds the keyword "Data" and one argument too many, to show that the
  // flag wins over the argument checks.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--show-limits"}, {"--show-limits", "Data", "x", "y"}}) {
    // 3 << 20 is 3145728 bytes, which is exactly the 3.0 MiB expected in the output.
    ProcessResult r = Push(front, args, {.dataset_limit = 3 << 20});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "maximum total size of files: 3.0 MiB\n");
  }
  EXPECT_TRUE(front.Records().empty());
}

TEST_F(DatasetPushTest, TheStreamCarriesTheRequestTotalsFilesAndEnd) {
  Put("b.txt", "hello");
  Put("sub/a.bin", std::string(5000, 'x'));
  Put("sub/empty", "");
  Put("evaluation.py", "score()");
  FakeFront front(Pushing(json::array({json{{"sink", true}}, json{{"say", "pushed\n"}}})));
  ProcessResult r =
      Push(front, {"mnist", "ds", "-t", "#a#b#c#d#e#f", "-e", "ds/evaluation.py", "-d", "my data"},
           {.chunk_size = 4096});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first line comes from the sink step and the second from the "say" step, so the steps run
  // in order. The bytes are the four files together: 5 + 5000 + 0 + 7 = 5012. The request is not
  // among the seven messages.
  EXPECT_EQ(r.out, "received 5012 bytes in 7 messages\npushed\n");

  std::vector<json> messages = front.Messages("UploadDataset");
  ASSERT_EQ(messages.size(), 1u);  // the sink counts the rest
  const json& request = messages[0]["request"];
  EXPECT_EQ(request["command"], "dataset push");
  EXPECT_EQ(request["arguments"], json::array({"mnist"}));
  EXPECT_EQ(request["token"], TokenForLevel(0));
  // The script goes up twice: here in the request, under its bare name without "ds/", and again in
  // the stream as one of the four dataset files, because it lies inside the dataset.
  EXPECT_EQ(request["files"], json::parse(R"([{"name": "evaluation.py", "content": ")" +
                                          Base64Encode("score()") + "\"}]"));
  // Arrays compare in order, so this also fixes the order of the flags, which is not that of the
  // command line (-t, -e, -d). "eval-metric" was not given as an argument; it is expected along
  // with the script.
  EXPECT_EQ(request["flags"], json::parse(R"([
      {"varString": {"name": "description", "value": "my data"}},
      {"varString": {"name": "eval-metric", "value": "custom"}},
      {"varString": {"name": "tags", "value": "#a#b#c#d#e#f"}}])"));
  // sos, 4 files in 5 content messages (5000 bytes in two), eos.
  std::vector<json> sinks;
  for (const json& rec : front.Records()) {
    if (rec["event"] == "sink") sinks.push_back(rec);
  }
  ASSERT_EQ(sinks.size(), 1u);
  EXPECT_EQ(sinks[0]["messages"], 7);
  EXPECT_EQ(sinks[0]["bytes"], 5000 + 5 + 7);

  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 6u) << r.err;
  EXPECT_TRUE(Has(lines[0], Logged("info", "file integrity check - start")));
  EXPECT_TRUE(Has(lines[1], Logged("info", "file integrity check - done")));
  EXPECT_TRUE(Has(lines[2], Logged("info", "sending - 4 files 4.9 KiB - start"))) << lines[2];
  // Only the first file (walk order) has its own lines.
  EXPECT_TRUE(Has(lines[3], Logged("info", "b.txt 5 B - start"))) << lines[3];
  // One of four files is 25.00%, and 5 of 5012 bytes is 0.0998%, shown as 0.10%.
  EXPECT_TRUE(Has(lines[4], Logged("info", "b.txt 5 B - done (1/4 25.00%) (5 B/4.9 KiB 0.10%)")))
      << lines[4];
  // The middle of the summary line is left unchecked; the two checks pin its beginning and its
  // end.
  EXPECT_TRUE(Has(lines[5], "msg=\"sending - 4 files 4.9 KiB ")) << lines[5];
  EXPECT_TRUE(Has(lines[5], " - done\"")) << lines[5];
}

TEST_F(DatasetPushTest, AFileSwappedForALinkAfterItsListingIsNotSent) {
  Put("a.txt", "public data!");
  TempDir outside;
  // Both contents are 12 bytes long, so comparing the size with the listed one would not reveal
  // the swap. The file type has to be looked at.
  WriteFile(outside.path() / "secret", "PRIVATE KEY!");
  fs::create_symlink(outside.path() / "secret", outside.path() / "link");
  FakeFront front(Pushing(json::array({json{{"recv", "eos"}}})));
  // The fault shim puts the link in the file's place just before its first open.
  ProcessOptions options;
  options.env_set = WithFaults({"VREX_FAULT_SWAP=" + Dataset("a.txt").string(),
                                "VREX_FAULT_SWAP_WITH=" + (outside.path() / "link").string()});
  // The dataset is pushed by its full path, so the file is spelled the same in the shim's settings
  // and in the expected message. `parent_path()` leaves out the trailing separator that
  // `Dataset()` would add.
  ProcessResult r = Push(front, {"mnist", Dataset("a.txt").parent_path().string()}, {}, options);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(
      Has(r.err, Logged("fatal", Dataset("a.txt").string() +
                                     ": changed while it was being sent: not a regular file")))
      << r.err;
  // File bytes appear as base64 in the recorded messages, so the secret is searched for in that
  // form, anywhere in the message.
  for (const json& m : front.Messages("UploadDataset")) {
    EXPECT_FALSE(Has(m.dump(), Base64Encode("PRIVATE KEY!"))) << m.dump();
  }
}

TEST_F(DatasetPushTest, AFileGoneAfterTheTotalsWentOutEndsTheUploadAfterTheDraining) {
  // The fault shim takes z/x away at the first open of `at`. Only the sending opens a/0 and z/x
  // (larger than a piece, they are not read ahead), so the fault comes after the totals went
  // out; the upload's own walk, held up by the thousands of files in b, lists z before (`at`
  // z/x) or after it.
  const struct {
    std::string at;
    bool fifo;
    std::string fatal;
  } cases[] = {
      {"z/x", false, "z/x: removed before it was sent"},
      {"a/0", false, "z/x: removed before it was sent"},
      {"a/0", true, "z/x: changed while it was being sent: not a regular file"},
  };
  constexpr int kHoldingFiles = 4100;
  Put("zz/y", "y");
  for (int i = 0; i < kHoldingFiles; ++i) Put("b/" + std::to_string(i), "");
  const fs::path root = fs::absolute(Dataset());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.at + (c.fifo ? " fifo" : ""));
    Put("a/0", std::string(65537, 'a'));
    // A FIFO left in this place by an earlier case would block the write below, as opening one for
    // writing waits for a reader. Removing a file that is already gone is no error, so the first
    // round and the rounds after a removal pass here too.
    fs::remove(Dataset("z/x"));
    Put("z/x", std::string(65537, 'x'));
    FakeFront front(
        Pushing(json::array({json{{"recv", "eos"}}, json{{"say", "upload incomplete"}}})));
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    std::vector<std::string> faults = {"VREX_FAULT_GONE=" + (root / "z/x").string(),
                                       "VREX_FAULT_GONE_AT=" + (root / c.at).string()};
    if (c.fifo) faults.push_back("VREX_FAULT_GONE_FIFO=1");
    options.env_set = WithFaults(faults);
    ProcessResult r = Push(front, {"mnist", root.string()},
                           {.chunk_size = 65536, .dataset_limit = 1 << 30}, options);
    // In the FIFO case a plain open for reading would wait for a writer that never comes; such a
    // hang shows up here as a timeout.
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_GE(lines.size(), 2u) << r.err;
    // The service's answer to the upload cut short, then the file.
    EXPECT_TRUE(
        Has(lines[lines.size() - 2], Logged("info", "file upload failed: upload incomplete")))
        << r.err;
    EXPECT_TRUE(Has(lines.back(), Logged("fatal", (root / c.fatal).string()))) << r.err;
    // It was announced, and nothing after it went.
    int announced = 0;
    // "zz/y" comes after z/x in the walk, so its absence shows that the upload stopped at the
    // missing file. A content message without a file name yields the empty default. The total
    // arrives as a string, as JSON writes 64-bit integers of protobuf messages, hence `stoi`.
    for (const json& m : front.Messages("UploadDataset")) {
      EXPECT_FALSE(m.contains("eos"));
      if (m.contains("content")) {
        EXPECT_NE(m["content"].value("filename", ""), "zz/y");
      }
      if (m.contains("sos")) announced = std::stoi(m["sos"]["totalnumber"].get<std::string>());
    }
    // The three besides the holding files are a/0, z/x and zz/y: 4103 in all. The missing file is
    // still counted, since the totals went out before it was found gone.
    EXPECT_EQ(announced, kHoldingFiles + 3);
  }
}

TEST_F(DatasetPushTest, OneFileAndThePreMountedForm) {
  Put("only.txt", "x");
  FakeFront front(Pushing(json::array({json{{"recv", "eos"}}})));
  ProcessResult r = Push(front, {"mnist", "ds"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, Logged("info", "sending - 1 file 1 B - start"))) << r.err;
  const std::vector<std::string> err_lines = Lines(r.err);
  ASSERT_FALSE(err_lines.empty()) << r.err;
  EXPECT_TRUE(Has(err_lines.back(), "msg=\"sending - 1 file 1 B ")) << r.err;

  // Pre-mounted: request, empty totals, end; nothing read, no integrity lines.
  r = Push(front, {"mnist", "no-such-dir", "-m", "/mnt/datasets/mnist"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> messages = front.Messages("UploadDataset");
  // The service keeps the messages of both pushes: request, totals, one content and end from the
  // first, then three from the second. Index 4 is therefore the second push's request.
  ASSERT_EQ(messages.size(), 4u + 3u);
  EXPECT_EQ(
      messages[4]["request"]["flags"],
      json::parse(R"([{"varString": {"name": "pre-mount", "value": "/mnt/datasets/mnist"}}])"));
  EXPECT_EQ(messages[5], json::parse(R"({"sos": {}})"));
  EXPECT_EQ(messages[6], json::parse(R"({"eos": {}})"));
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_EQ(lines.size(), 2u) << r.err;
  // The plural begins at two: both 0 and 1 are written with "file".
  EXPECT_TRUE(Has(lines[0], Logged("info", "sending - 0 file 0 B - start"))) << lines[0];
  EXPECT_TRUE(Has(lines[1], "msg=\"sending - 0 file 0 B ")) << lines[1];
}

// Contents sent in an upload stream, by file name.
std::map<std::string, std::string> SentContents(const std::vector<json>& messages) {
  std::map<std::string, std::string> sent;
  std::string name;
  for (const json& m : messages) {
    if (!m.contains("content")) continue;
    // A message without a file name continues the file named last, so `name` has to outlive the
    // loop round and the messages must be given in the order they were sent.
    if (m["content"].contains("filename")) name = m["content"]["filename"];
    // A file whose messages carry no chunk gets no entry in the map.
    if (m["content"].contains("chunk"))
      sent[name] += Base64Decode(m["content"]["chunk"].get<std::string>());
  }
  return sent;
}

TEST_F(DatasetPushTest, TheLimitAllowsTheMaximumAndRefusesOneMore) {
  // Two files, 10 bytes: the total is checked before sending and again file by file as it goes.
  Put("a.txt", "012345");
  Put("b.txt", "6789");
  const struct {
    uint64_t limit;
    std::string fatal;  // empty: sent
  } cases[] = {
      {10, ""},
      {9, "total size of files cannot exceed 9 B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    // A new service for each case keeps the contents sent under the first limit out of the check
    // that nothing was sent under the second.
    FakeFront front(Pushing(json::array({json{{"recv", "eos"}}})));
    ProcessResult r = Push(front, {"mnist", "ds"}, {.dataset_limit = c.limit});
    const std::map<std::string, std::string> sent = SentContents(front.Messages("UploadDataset"));
    if (c.fatal.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(sent, (std::map<std::string, std::string>{{"a.txt", "012345"}, {"b.txt", "6789"}}));
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(Has(r.err, Logged("fatal", c.fatal))) << r.err;
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST_F(DatasetPushTest, OverTheLimitTheLargestTopLevelEntriesAreNamedFirst) {
  Put("train/a.png", std::string(3000, 'a'));
  Put("train/b.png", std::string(2000, 'b'));
  Put("test/c.png", std::string(1000, 'c'));
  Put("labels.csv", std::string(1500, 'l'));
  FakeFront front(Pushing(json::array({json{{"recv", "eos"}}})));
  // The files add up to 7500 bytes against a limit of 4096. The entries are expected by size,
  // 5000, 1500 and 1000 bytes, where the order of names would put train/ last. Sizes below 1024
  // stay in bytes, hence "1000 B" next to "1.5 KiB".
  ProcessResult r = Push(front, {"mnist", "ds"}, {.dataset_limit = 4096});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> lines = Lines(r.err);
  ASSERT_GE(lines.size(), 2u) << r.err;
  EXPECT_TRUE(Has(lines[lines.size() - 2],
                  Logged("info",
                         "largest top-level entries: train/ 4.9 KiB (2 files), labels.csv 1.5 KiB, "
                         "test/ 1000 B (1 file)")))
      << r.err;
  EXPECT_TRUE(Has(lines.back(), Logged("fatal", "total size of files cannot exceed 4.0 KiB")))
      << r.err;
  EXPECT_TRUE(SentContents(front.Messages("UploadDataset")).empty());
}

TEST_F(DatasetPushTest, RefusedFilesStopBeforeAnyContent) {
  FakeFront front(Pushing(json::array({json{{"recv", "eos"}}})));
  Put("a#b.txt", "x");
  ProcessResult r = Push(front, {"mnist", "ds"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.err, Logged("info", "a#b.txt: invalid filename character"))) << r.err;
  EXPECT_TRUE(
      Has(r.err, Logged("fatal", "you can use a .vrexignore file to ignore files and directories")))
      << r.err;
  // Only the requests reached the service.
  for (const json& m : front.Messages("UploadDataset")) {
    EXPECT_TRUE(m.contains("request")) << m;
  }
}

TEST_F(DatasetPushTest, LeaderboardLayoutIsCheckedToTwoLevelsAndDeepFilesStillGoUp) {
  // Both test directories use the prefix "test_" inside, so test_submit holds test_data and
  // test_label, not test_submit_data.
  for (const char* part : {"train", "test", "test_submit"}) {
    const std::string p = part;
    Put(p + "/" + (p == "train" ? "train" : "test") + "_data/deep/deeper/x.png", "png");
    Put(p + "/" + (p == "train" ? "train" : "test") + "_label", "labels");
  }
  Put("data_loader.py", "load");
  Put("evaluation.py", "score");
  FakeFront front(Pushing(json::array({json{{"recv", "eos"}}})));
  // Named by an absolute path.
  ProcessResult r = Push(front, {"mnist", Dataset().string(), "-l"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const json& m : front.Messages("UploadDataset")) {
    if (m.contains("content") && m["content"].contains("filename")) {
      names.push_back(m["content"]["filename"]);
    }
  }
  // The names are relative to the dataset's root although it was given by an absolute path, and
  // they come in sorted order.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "data_loader.py", "evaluation.py", "test/test_data/deep/deeper/x.png",
                       "test/test_label", "test_submit/test_data/deep/deeper/x.png",
                       "test_submit/test_label", "train/train_data/deep/deeper/x.png",
                       "train/train_label"}));

  Put("README.md", "x");
  r = Push(front, {"mnist", "ds", "--leaderboard"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> invalid_lines = Lines(r.err);
  ASSERT_FALSE(invalid_lines.empty()) << r.err;
  EXPECT_TRUE(Has(invalid_lines.back(), Logged("fatal", "invalid file: README.md"))) << r.err;
  // README.md has to go before the next push, so that the missing script is the one fault left to
  // report.
  fs::remove(Dataset("README.md"));
  fs::remove(Dataset("evaluation.py"));
  r = Push(front, {"mnist", "ds", "--leaderboard"});
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> missing_lines = Lines(r.err);
  ASSERT_FALSE(missing_lines.empty()) << r.err;
  EXPECT_TRUE(Has(missing_lines.back(), Logged("fatal", "file not found: evaluation.py"))) << r.err;
}

TEST_F(DatasetPushTest, ProgressLinesForASlowUploadOnlyAndTheSummaryLast) {
  // 16 MiB that do not compress, in 64 KiB pieces, to a service that takes 20 ms per message:
  // well beyond what the connection buffers, so the client waits seconds for the service.
  std::mt19937_64 random(7);
  std::string bytes(1 << 20, '\0');
  for (int i = 0; i < 16; ++i) {
    // The generator runs on from file to file, so the files differ from each other as well, while
    // the fixed seed gives the same data in each run. The size is a multiple of 8, so the last
    // copy ends exactly at the end of the buffer.
    for (size_t k = 0; k < bytes.size(); k += 8) {
      const uint64_t v = random();
      std::memcpy(&bytes[k], &v, 8);
    }
    Put("big/f" + std::to_string(10 + i), bytes);
  }
  FakeFront front(Pushing(json::array({json{{"pace", 20}}})));
  // 16 MiB in 64 KiB pieces make 256 messages, and at 20 ms each the service needs about five
  // seconds.
  ProcessResult r =
      Push(front, {"mnist", "ds"}, {.chunk_size = 64 << 10, .dataset_limit = 1 << 30});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Has(r.err, "msg=\"sending - (")) << r.err;
  EXPECT_TRUE(Has(r.err, "/16 MiB ")) << r.err;
  EXPECT_TRUE(Has(r.err, " ETA: ")) << r.err;
  const std::vector<std::string> slow_lines = Lines(r.err);
  ASSERT_FALSE(slow_lines.empty()) << r.err;
  EXPECT_TRUE(Has(slow_lines.back(), "msg=\"sending - 16 files 16 MiB ")) << r.err;

  // A small upload to a quick service: no progress line.
  fs::remove_all(Dataset("big"));
  Put("small.txt", "x");
  FakeFront quick(Pushing(kSink));
  r = Push(quick, {"mnist", "ds"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Has(r.err, "ETA:")) << r.err;
  const std::vector<std::string> quick_lines = Lines(r.err);
  ASSERT_FALSE(quick_lines.empty()) << r.err;
  EXPECT_TRUE(Has(quick_lines.back(), "msg=\"sending - 1 file 1 B ")) << r.err;
}

TEST_F(DatasetPushTest, CtrlCWhileAPieceIsSentPrintsTheLineEndAndTheAbortOnly) {
  // 32 MiB that do not compress, to a service that reads nothing or reads slowly: the watcher's
  // cancel meets a send under way.
  std::mt19937_64 random(11);
  std::string bytes(32 << 20, '\0');
  for (size_t k = 0; k < bytes.size(); k += 8) {
    const uint64_t v = random();
    std::memcpy(&bytes[k], &v, 8);
  }
  Put("big.bin", bytes);
  // The first service leaves the send stuck, the second keeps it moving: 512 pieces at 5 ms each
  // take over two seconds, which leaves time for the interrupt to arrive during the upload.
  for (const json& steps :
       {json::array({json{{"hang", true}}}), json::array({json{{"pace", 5}}})}) {
    FakeFront front(Pushing(steps));
    ProcessOptions options;
    options.timeout = std::chrono::seconds(30);
    // The interrupt is tied to the line that announces the file, not to a fixed delay, so it
    // cannot come before the sending has begun.
    options.interrupt_on_output = "big.bin 32 MiB - start";
    ProcessResult r =
        Push(front, {"mnist", "ds"}, {.chunk_size = 64 << 10, .dataset_limit = 1 << 30}, options);
    ASSERT_FALSE(r.timed_out) << steps;
    EXPECT_EQ(r.status, 1) << steps << r.err;
    EXPECT_EQ(r.out, "\n") << steps;
    const std::vector<std::string> lines = Lines(r.err);
    auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return Has(line, Logged("info", "big.bin 32 MiB - start"));
    });
    ASSERT_NE(start, lines.end()) << r.err;
    EXPECT_TRUE(Has(lines.back(), Logged("info", "dataset push aborted: Interrupted by user")))
        << steps << r.err;
    // Before it only progress lines, which a slow Ctrl-C may follow.
    for (auto line = start + 1; line + 1 < lines.end(); ++line) {
      EXPECT_TRUE(Has(*line, "msg=\"sending - (")) << steps << r.err;
    }
  }
}

}  // namespace
}  // namespace vrex::testing
