// "run" of vrex.exe under wine: a source tree with nested folders and a .bat pre-run hook, sent
// to the fake service with "/" in every name on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/support/run_support.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(WindowsRunTest, BatHooksRunByTheCommandInterpreterAndNamesTravelWithSlashes) {
  FakeFront front(RunScenario());
  WindowsClient client;
  client.LogIn(4, "UTF-8", front.ip_address(), front.ca_pem());
  // A hook folder whose name the command interpreter would split or expand if it ever saw it.
  Tree tree;
  const std::string dir = "proj & (x) ^a";
  tree.Add(dir + "/main.py", "m")
      .Add(dir + "/src/nn/model.py", "class M: pass\n")
      .Add(dir + "/.vrex-pre-run.bat", "@echo \"pre in %CD%\"\r\n@echo to-err 1>&2\r\n")
      .Add(dir + "/.vrex-post-run.bat", "@echo post\r\n");
  const std::string entry = WindowsPath(tree.path() / dir / "main.py");

  ProcessResult r = client.Run({"run", "-e", entry});
  ASSERT_EQ(r.status, 0) << r.err;
  // The hooks ran in their own folder, before the upload and after the service's answer.
  const std::string folder = WindowsPath(tree.path() / dir);
  const size_t pre = r.out.find("\"pre in " + folder + "\"");
  const size_t done = r.out.find("done\n");
  const size_t post = r.out.find("post");
  EXPECT_NE(pre, std::string::npos) << r.out;
  EXPECT_TRUE(Contains(r.out, "to-err")) << r.out;
  EXPECT_TRUE(pre < done && done < post) << r.out;

  std::vector<std::string> files = SentFiles(front);
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".vrex-post-run.bat", ".vrex-pre-run.bat", "main.py",
                                             "src/nn/model.py"}));
  const std::vector<std::string> stream = RunStream(front);
  ASSERT_FALSE(stream.empty());
  EXPECT_EQ(stream.back(), "eos");
}

TEST(WindowsRunTest, AFailingBatPreRunHookStopsBeforeAnythingIsSent) {
  FakeFront front(RunScenario());
  WindowsClient client;
  client.LogIn(4, "UTF-8", front.ip_address(), front.ca_pem());
  Tree tree;
  tree.Add("main.py", "m").Add(".vrex-pre-run.bat", "@echo secret output\r\n@exit /b 3\r\n");
  ProcessResult r = client.Run({"run", "-e", WindowsPath(tree.path() / "main.py")});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, "exit status 3")) << r.err;
  EXPECT_FALSE(Contains(r.out + r.err, "secret")) << r.out << r.err;
  EXPECT_TRUE(front.Records().empty());
}

TEST(WindowsRunTest, CtrlCWhileAPieceIsSentPrintsTheLineEndAndTheAbortOnly) {
  // 32 MiB that do not compress, to a service that reads nothing: the file is still being sent
  // when Ctrl-C comes.
  FakeFront front(R"({"calls": {"Run": [{"hang": true}]}})");
  WindowsClient client;
  client.LogIn(4, "UTF-8", front.ip_address(), front.ca_pem(),
               {.chunk_size = 64 << 10, .max_source_size = 64 << 20});
  Tree tree;
  tree.Add("main.py", "m").AddRandom("big.bin", 32 << 20);
  ProcessOptions options;
  options.env_set = {client.AuthDirVariable()};
  options.interrupt_on_output = "big.bin 32 MiB - start";
  ProcessResult r =
      RunProcess(WineCommand({"run", "-e", WindowsPath(tree.path() / "main.py")}), options);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\n");
  const std::vector<std::string> log = LogMessages(r.err);
  auto start = std::find(log.begin(), log.end(), "big.bin 32 MiB - start");
  ASSERT_NE(start, log.end()) << r.err;
  EXPECT_EQ(std::vector<std::string>(start + 1, log.end()),
            std::vector<std::string>{"run aborted: Interrupted by user"})
      << r.err;
}

// A dataset push, as a run would first look for ignore files in the folder, which Windows fails
// to do for a device name.
TEST(WindowsRunTest, ANameWindowsKeepsForADeviceStopsAnUploadBeforeAnyContent) {
  FakeFront front(R"({"calls": {"UploadDataset": [{"recv": "eos"}]}})");
  WindowsClient client;
  client.LogIn(0, "UTF-8", front.ip_address(), front.ca_pem());
  Tree tree;
  tree.Add("ds/a.txt", "a").Add("ds/data/aux.txt", "x");
  ProcessResult r = client.Run({"dataset", "push", "mnist", WindowsPath(tree.path() / "ds")});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> log = LogMessages(r.err);
  const std::vector<std::string> last = {
      "data\\aux.txt: invalid filename character",
      "device names (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9) and names ending in \".\" or \" \" "
      "are not allowed",
      "you can use a .vrexignore file to ignore files and directories"};
  ASSERT_GE(log.size(), last.size()) << r.err;
  EXPECT_EQ(std::vector<std::string>(log.end() - last.size(), log.end()), last) << r.err;
  for (const auto& m : front.Messages("UploadDataset")) EXPECT_TRUE(m.contains("request")) << m;
}

}  // namespace
}  // namespace vrex::testing
