// "login" of vrex.exe under wine: the name and password typed at the console's prompts, the
// password masked, and the request and the stored record that result.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "tests/support/fake_front.h"
#include "tests/wine/windows_client.h"

namespace vrex::testing {
namespace {

const char* const kScenario = R"({"calls": {"Login": {
  "alice": [{"send": {"success": true, "msg": "Welcome, alice", "token": "h.eyJhdWQiOiJ1MSIsImVpZCI6ImFsaWNlIiwibHZsIjowfQ.s",
             "restrictions": {"size_of_uploadable_file_chunk": 1048576,
                              "max_number_of_uploadable_source_files": 1000,
                              "max_total_size_of_uploadable_source_files": 1073741824,
                              "max_total_size_of_uploadable_dataset_files": 5368709120}}}],
  "*": [{"fail": "invalid username or password"}]}}})";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The text that a console shows, without the control sequences that wine's console writes
// around it (cursor moves and visibility).
std::string ShownText(const std::string& output) {
  std::string text;
  for (size_t i = 0; i < output.size(); ++i) {
    if (output[i] == '\x1b' && i + 1 < output.size() && output[i + 1] == '[') {
      i += 2;
      while (i < output.size() && !(output[i] >= 0x40 && output[i] <= 0x7E)) ++i;
      continue;
    }
    text.push_back(output[i]);
  }
  return text;
}

// vrex.exe on a pseudo-terminal: wine makes the terminal the program's console, so the prompts
// read it through the console API (ReadConsoleW) with the console's echo switched as they ask.
class ConsoleSession {
 public:
  ConsoleSession(const WindowsClient& client, const std::vector<std::string>& args) {
    std::vector<std::string> words = WineCommand(args);
    std::vector<std::string> env = {client.AuthDirVariable(), "LANG=C.UTF-8",
                                    "HOME=" + std::string(std::getenv("HOME")),
                                    "PATH=" + std::string(std::getenv("PATH"))};
    if (const char* prefix = std::getenv("VREX_WINEPREFIX")) {
      env.push_back("VREX_WINEPREFIX=" + std::string(prefix));
    }
    std::vector<char*> argv, envp;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
  }
  ~ConsoleSession() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }

  // Reads output until `text` appears after what earlier waits found; false when the output
  // ends first or after 60 s (a cold wine start is slow).
  bool WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (size_t at = output_.find(text, seen_); at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      if (std::chrono::steady_clock::now() > deadline || !ReadSome()) return false;
    }
  }

  // Types `keys` at the prompt: the console keeps them until the client reads, and treats them
  // in the input mode the client reads with.
  void Type(const std::string& keys) {
    ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Reads everything up to the client's end; gives its exit status.
  int Finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (ReadSome()) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        break;
      }
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }

 private:
  // False at the end of the output.
  bool ReadSome() {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) return true;
    char buffer[4096];
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
  size_t seen_ = 0;
};

TEST(WindowsLoginTest, ConsolePromptsMaskThePasswordAndTheRecordIsStored) {
  FakeFront front(kScenario);
  WindowsClient client;
  ConsoleSession session(
      client, {"login", "-c", WindowsPath(front.ca_path()), "-e", "CP949", front.ip_address()});
  // wine's console draws the prompt's closing blank as a cursor move.
  ASSERT_TRUE(session.WaitFor("Username:")) << session.output();
  session.Type("alice\r");
  ASSERT_TRUE(session.WaitFor("Password:")) << session.output();
  session.Type("p\xc3\xa4ss 1\r");  // six characters, one of them two bytes long in UTF-8
  EXPECT_EQ(session.Finish(), 0) << session.output();
  // The name is echoed, the password shows one "*" per character and nothing of itself.
  const std::string shown = ShownText(session.output());
  EXPECT_TRUE(Contains(shown, "Username:alice\r")) << shown;
  EXPECT_TRUE(Contains(shown, "Password:******\r")) << shown;
  EXPECT_FALSE(Contains(shown, "ss 1")) << shown;
  EXPECT_TRUE(Contains(shown, "level=info msg=\"Welcome, alice\"")) << shown;

  std::vector<nlohmann::json> sent = front.Messages("Login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("platform", ""), "windows amd64");
  EXPECT_EQ(sent[0].value("username", ""), "alice");
  EXPECT_EQ(Base64Decode(sent[0].value("password", "")), "p\xc3\xa4ss 1");

  const std::string record = ReadFile(client.RecordPath());
  EXPECT_TRUE(Contains(record, R"("serverAddress":")" + front.ip_address() + "\"")) << record;
  EXPECT_TRUE(Contains(record, R"("encoding":"CP949")")) << record;
  EXPECT_TRUE(Contains(record, R"("certificate":")" + Base64Encode(front.ca_pem()) + "\""))
      << record;
}

TEST(WindowsLoginTest, PromptsReadPipedInputAndARefusedLoginLeavesNoLogin) {
  FakeFront front(kScenario);
  WindowsClient client;
  ProcessResult r = client.Run({"login", "-c", WindowsPath(front.ca_path()), front.ip_address()},
                               "bob\r\nwrong\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "Username: Password: ");
  EXPECT_TRUE(Contains(r.err, "invalid username or password")) << r.err;
  std::vector<nlohmann::json> sent = front.Messages("Login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value("username", ""), "bob");
  EXPECT_EQ(Base64Decode(sent[0].value("password", "")), "wrong");
}

}  // namespace
}  // namespace vrex::testing
