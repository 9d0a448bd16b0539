// "login" and "logout" as a user runs them: against the fake Front service, with a throwaway
// login directory, checking what is printed, what is stored and what reached the service.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "protocol/front.pb.h"
#include "tests/support/child.h"
#include "tests/support/fake_front.h"
#include "tests/support/logged_in.h"
#include "tests/support/process.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scenarios.h"
#include "tests/support/terminal_session.h"

namespace vrex::testing {
namespace {

namespace fs = std::filesystem;

// The exact content of the record after a logout or a login that failed at the service. Tests
// compare it as one string, so the order of the fields and the final line end count. The encoding
// goes back to UTF-8 even where the earlier record had CP949.
const char* const kCleared =
    R"({"serverAddress":"","certificate":"","token":"","encoding":"UTF-8",)"
    R"("sizeOfUploadableFileChunk":0,"maxNumberOfUploadableSourceFiles":0,)"
    R"("maxTotalSizeOfUploadableSourceFiles":0,"maxTotalSizeOfUploadableDatasetFiles":0})"
    "\n";

// Tokens carry the claims the client reads at start-up: alice (level 0) and earlier (level 4).
const std::string kAliceToken =
    "eyJhbGciOiJub25lIn0.eyJhdWQiOiJ1LTEiLCJlaWQiOiJhbGljZSIsImx2bCI6MH0.sig";

// A record of an earlier login, to see whether a command leaves it alone or clears it.
const char* const kEarlierLogin =
    R"({"serverAddress":"earlier:1","certificate":"Y2VydA==","token":"eyJhbGciOiJub25lIn0.eyJhdWQiOiJ1LTIiLCJlaWQiOiJlYXJsaWVyIiwibHZsIjo0fQ.sig","encoding":"CP949",)"
    R"("sizeOfUploadableFileChunk":1,"maxNumberOfUploadableSourceFiles":2,)"
    R"("maxTotalSizeOfUploadableSourceFiles":3,"maxTotalSizeOfUploadableDatasetFiles":4})"
    "\n";

// The service accepts "alice" (any password) and refuses everyone else.
const std::string kScenario = AcceptingAlice(kAliceToken);

// The record a successful login with kScenario must leave behind. Address, certificate and
// encoding vary by test, with the certificate stored in Base64; the token and the four limits are
// the same for each accepted login, so a change to them has to be made here too.
std::string AcceptedRecord(const std::string& address, const std::string& certificate,
                           const std::string& encoding) {
  return R"({"serverAddress":")" + address + R"(","certificate":")" + Base64Encode(certificate) +
         R"(","token":")" + kAliceToken + R"(","encoding":")" + encoding +
         R"(","sizeOfUploadableFileChunk":1048576,"maxNumberOfUploadableSourceFiles":1000,)"
         R"("maxTotalSizeOfUploadableSourceFiles":1073741824,)"
         R"("maxTotalSizeOfUploadableDatasetFiles":5368709120})"
         "\n";
}

// An empty part counts as found, so a check that something is absent needs a part that is not
// empty.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// An info line of the logger with this message, as it is written (quoted when it has a blank).
std::string InfoLine(const std::string& msg) {
  // Begins with the blank that follows the time stamp, so callers can search for it as it is or
  // put a pattern for the stamp in front.
  return " level=info msg=\"" + msg + "\"\n";
}

// A client with its own login directory.
class Client {
 public:
  // The name of a program in the build directory; the tests for the preconfigured client pass
  // "vrex-login-preconf".
  explicit Client(std::string binary = "vrex") : binary_(std::move(binary)) {}

  // Each call starts a new process. Whatever one run leaves for the next passes through the login
  // directory, which is how a test can log in or out and then see what a later command makes of
  // it. With no stdin_data, a prompt meets the end of input at once.
  ProcessResult Run(std::vector<std::string> args, std::string stdin_data = {}) const {
    args.insert(args.begin(), BuildFile(binary_));
    ProcessOptions options;
    options.env_set = {"VREX_AUTH_DIR=" + auth_.str()};
    options.stdin_data = std::move(stdin_data);
    // Keeps a client that waits for input or for the service from holding up the test run.
    options.timeout = std::chrono::seconds(30);
    return RunProcess(args, options);
  }

  // ClientTerminal needs the directory to run against the same record as Run does.
  const TempDir& auth() const { return auth_; }
  std::filesystem::path RecordPath() const { return auth_.path() / ".vrex_auth"; }
  std::string Record() const { return ReadFile(RecordPath()); }
  // Const because only the file changes, not the object. Tests call it before Run to play an
  // earlier login.
  void SetRecord(const std::string& content) const { WriteFile(RecordPath(), content); }

 private:
  std::string binary_;
  // Every Client has its own directory, so the tests neither see each other's records nor touch
  // those of the user who runs them.
  TempDir auth_;
};

// The revision the client sends, from its version text.
std::string ClientRevision() {
  // The static is initialized by the first call, so the version command runs once per test
  // process. If the text holds no 40-digit revision, the marker returned instead makes the
  // comparison in ExpectLoginRequest fail with the reason in view.
  static const std::string revision = [] {
    ProcessResult r = Client().Run({"version"});
    std::smatch m;
    std::regex_search(r.out, m, std::regex("Revision: ([0-9a-f]{40}) "));
    return m.empty() ? std::string("(no revision in version text)") : m[1].str();
  }();
  return revision;
}

// Checks the one LoginRequest that reached the service: every field, and nothing else in it
// (the length as it arrived equals that of exactly these fields).
void ExpectLoginRequest(const FakeFront& front, const std::string& username,
                        const std::string& password, const std::string& teamname = "") {
  std::vector<nlohmann::json> arrived;
  for (const auto& r : front.Records()) {
    if (r["event"] == "message" && r["call"] == "Login") arrived.push_back(r);
  }
  // In this helper a failed ASSERT returns from the helper only; the calling test carries on. The
  // count is exact, so a test that checks several logins needs a new service for each of them.
  ASSERT_EQ(arrived.size(), 1u);
  const nlohmann::json& message = arrived[0]["message"];
  // This message is never sent. It is filled with the expected values so that its serialized
  // length can be compared with what arrived.
  protocol::LoginRequest want;
  want.set_revision(ClientRevision());
  want.set_platform("linux amd64");
  want.set_username(username);
  want.set_password(password);
  want.set_effective_username(teamname);
  // value() with a default reads a field missing from the JSON as empty text, so a field that was
  // not set compares equal to "".
  EXPECT_EQ(message.value("revision", ""), want.revision());
  EXPECT_EQ(message.value("platform", ""), "linux amd64");
  EXPECT_EQ(message.value("username", ""), username);
  // The password appears in the recorded JSON as Base64 and is compared as raw bytes, which also
  // works for text outside ASCII.
  EXPECT_EQ(Base64Decode(message.value("password", "")), password);
  EXPECT_EQ(message.value("effective_username", ""), teamname);
  // The checks above would not notice a field they do not name; its bytes would make this length
  // differ.
  EXPECT_EQ(arrived[0]["size"], want.ByteSizeLong()) << message;
  EXPECT_EQ(arrived[0]["encoding"], "snappy");
}

TEST(LoginTest, AcceptedLoginStoresTheRecord) {
  FakeFront front(kScenario);
  Client client;  // a fresh login directory: the record file is created
  ProcessResult r = client.Run(
      {"login", "-c", front.ca_path().string(), "-u", "alice", "-p", "s3cret", front.address()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");  // no prompt
  // The pattern must match all of standard error: these two info lines in this order and nothing
  // more.
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("time=\"[^\"]+\"" + InfoLine("connecting to " + front.address()) +
                        "time=\"[^\"]+\"" + InfoLine("Welcome, alice"))))
      << r.err;
  EXPECT_EQ(client.Record(), AcceptedRecord(front.address(), front.ca_pem(), "UTF-8"));
  struct stat st {};
  ASSERT_EQ(::stat(client.RecordPath().c_str(), &st), 0);
  // The record holds the login token, so only its owner may read or write it. The mask drops the
  // file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ExpectLoginRequest(front, "alice", "s3cret");
}

// The same option in three spellings: as a separate word, after an equals sign, and joined to the
// short flag. Lower and mixed case must both end up as the upper-case name in the record.
TEST(LoginTest, EncodingOptionIsStoredInUpperCase) {
  FakeFront front(kScenario);
  for (const auto& [option, stored] : std::vector<std::pair<std::string, std::string>>{
           {"-e cp949", "CP949"}, {"--encoding=Utf-8", "UTF-8"}, {"-eCP949", "CP949"}}) {
    Client client;
    std::vector<std::string> args = {"login", "-c", front.ca_path().string(), "-u", "alice",
                                     "-p",    "pw", front.address()};
    // "-e cp949" stands for two words.
    if (option.starts_with("-e ")) {
      // Dropping the first three characters turns "-e cp949" into "cp949". "-eCP949" has no blank
      // after the flag, so it takes the other branch and stays one word.
      args.insert(args.end(), {"-e", option.substr(3)});
    } else {
      args.push_back(option);
    }
    ProcessResult r = client.Run(args);
    EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    EXPECT_EQ(client.Record(), AcceptedRecord(front.address(), front.ca_pem(), stored)) << option;
  }
}

// What the user typed or gave reaches the service unchanged; prompts appear only for what the
// options did not give, and they read piped input.
TEST(LoginTest, PromptsAndOptionsGiveTheNameAndPasswordAsTyped) {
  struct Case {
    std::vector<std::string> options;
    std::string input;
    std::string prompts;  // standard output
    std::string username, password, teamname;
  };
  // The rows separate what is kept from what is cut: blanks in a password stay, while "\n" or
  // "\r\n" at the end of a line is removed. Each prompt is missing exactly when its option is
  // given, and the team name is never prompted for.
  const Case cases[] = {
      {{}, "alice\nsecret\n", "Username: Password: ", "alice", "secret", ""},
      {{"-u", "alice"}, "   \n", "Password: ", "alice", "   ", ""},  // blanks are a password
      {{"-p", " pass word "}, "alice\r\n", "Username: ", "alice", " pass word ", ""},
      {{"--password=   "}, "alice", "Username: ", "alice", "   ", ""},  // a last line without its
                                                                        // end
      {{"-u", "alice", "-p", "x", "-t", "team one"}, "", "", "alice", "x", "team one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A new service for each case, because ExpectLoginRequest accepts exactly one login.
    FakeFront front(kScenario);
    Client client;
    std::vector<std::string> args = {"login", "-c", front.ca_path().string(), front.address()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ProcessResult r = client.Run(args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.prompts);
    ExpectLoginRequest(front, c.username, c.password, c.teamname);
    // A search for the bare text, so a password in the table must not occur in ordinary log lines.
    // Even "x" works, as neither "connecting to" nor "Welcome, alice" contains it; a password such
    // as "a" would fail here.
    EXPECT_FALSE(Contains(r.err, c.password)) << r.err;
  }
}

// The password is read from standard input and is distinctive enough that finding it in the output
// could not be a coincidence.
TEST(LoginTest, PasswordNeverShowsInTheOutputEvenWhenTracing) {
  FakeFront front(kScenario);
  Client client;
  ProcessResult r = client.Run(
      {"--trace", "login", "-c", front.ca_path().string(), "-u", "alice", front.address()},
      "Pw-4711-unique\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // Shows that tracing was really on. Without this, the absence of the password below would say
  // little.
  EXPECT_TRUE(Contains(r.err, "level=debug msg=\"trace mode on\"")) << r.err;
  EXPECT_FALSE(Contains(r.out + r.err, "Pw-4711-unique")) << r.out << r.err;
}

// A login attempt gives up the earlier one: even when the service refuses the new name, the old
// record does not come back.
TEST(LoginTest, RefusedLoginLeavesTheRecordCleared) {
  FakeFront front(kScenario);
  Client client;
  client.SetRecord(kEarlierLogin);
  ProcessResult r = client.Run(
      {"login", "-c", front.ca_path().string(), "-u", "mallory", "-p", "guess", front.address()});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, " level=fatal msg=\"login failed: invalid username or password\"\n"))
      << r.err;
  // The earlier token, address and CP949 setting are all gone, not just the token.
  EXPECT_EQ(client.Record(), kCleared);
  ExpectLoginRequest(front, "mallory", "guess");

  // Logged out: the next process offers no service commands, so "ps" is an unmatched word.
  r = client.Run({"ps"});
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the start, so this is a "starts with" test. The list
  // of commands that follows is left open.
  EXPECT_EQ(r.out.rfind("Usage:\n  vrex [options]\n  vrex [command]\n", 0), 0u) << r.out;
}

// The record is cleared before the call is made, so a call that never connects costs the earlier
// login as well.
TEST(LoginTest, UnreachableServiceGivesTheHintAndLeavesTheRecordCleared) {
  RefusingPort port;
  const std::string address = "127.0.0.1:" + std::to_string(port.port());
  Client client;
  client.SetRecord(kEarlierLogin);
  ProcessResult r =
      client.Run({"login", "-c", TestCerts::Ca().string(), "-u", "alice", "-p", "pw", address});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Contains(r.err, InfoLine("please check your network connectivity by using 'ping "
                                       "127.0.0.1' and 'telnet 127.0.0.1 " +
                                       std::to_string(port.port()) + "'")))
      << r.err;
  // The leading line end requires a line before the fatal one, here the hint, and the end of the
  // pattern makes the fatal line the last. The reason itself is left open.
  EXPECT_TRUE(std::regex_search(
      r.err, std::regex("\n[^\n]* level=fatal msg=\"could not execute login: [^\n]+\n$")))
      << r.err;
  EXPECT_EQ(client.Record(), kCleared);
}

// Everything that ends the command before the record is cleared: the earlier login stays, and
// nothing reaches the service.
TEST(LoginTest, FailuresBeforeTheCallKeepTheRecordAndSendNothing) {
  // One service for all the cases: the check after the loop then shows that none of them sent
  // anything.
  FakeFront front(kScenario);
  const std::string ca = front.ca_path().string();
  TempDir scratch;
  // A name inside a new, empty directory, so the file is sure not to exist.
  const std::string missing = (scratch.path() / "missing.pem").string();
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string err;      // the end of standard error
    std::string prompts;  // standard output
  };
  // The rows also fix when each check happens. An invalid encoding ends the command before any
  // prompt, even though input is waiting. An empty user name ends it before the password prompt.
  // End of input at the password prompt still finishes the line, so only the last row has "\n"
  // after its prompts.
  const Case cases[] = {
      {{"login", "-c", ca, "-e", "latin1", front.address()},
       "alice\npw\n",
       " level=fatal msg=\"invalid encoding option: latin1\"\n",
       ""},
      {{"login", "-c", ca, "-e", "", front.address()},
       "alice\npw\n",
       " level=fatal msg=\"invalid encoding option: \"\n",
       ""},
      {{"login", "-u", "alice", "-p", "pw", front.address()},
       "",
       " level=fatal msg=\"need to specify the certificate file\"\n",
       ""},
      {{"login", "-c", missing, "-u", "alice", "-p", "pw", front.address()},
       "",
       " level=fatal msg=\"open " + missing + ": no such file or directory\"\n",
       ""},
      {{"login", "-c", scratch.str(), "-u", "alice", "-p", "pw", front.address()},
       "",
       " level=fatal msg=\"read " + scratch.str() + ": is a directory\"\n",
       ""},
      {{"login", "-c", ca, front.address()},
       " \t \n",
       " level=fatal msg=\"empty username is not allowed\"\n",
       "Username: "},
      {{"login", "-c", ca, "-u", "  ", front.address()},
       "",
       " level=fatal msg=\"empty username is not allowed\"\n",
       ""},
      {{"login", "-c", ca, front.address()},
       "alice\n\n",
       " level=fatal msg=\"empty password is not allowed\"\n",
       "Username: Password: "},
      {{"login", "-c", ca, front.address()}, "", " level=fatal msg=EOF\n", "Username: "},
      {{"login", "-c", ca, front.address()},
       "alice\n",
       " level=fatal msg=EOF\n",
       "Username: Password: \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    Client client;
    client.SetRecord(kEarlierLogin);
    ProcessResult r = client.Run(c.args, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.prompts);
    // The sizes are unsigned: with a shorter text the subtraction below would wrap round and
    // substr would throw. The ASSERT ends the test with the text shown instead.
    ASSERT_GE(r.err.size(), c.err.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err.size()), c.err) << r.err;
    // Byte for byte the earlier record, so the failure came before the point where login clears
    // it.
    EXPECT_EQ(client.Record(), kEarlierLogin);
  }
  // Records holds connection events as well as messages, so this asks for more than no login
  // request: no call may have been opened at all.
  EXPECT_TRUE(front.Records().empty());
}

// One address is required: the rows give none and two. Both are refused while the command line is
// read, so the usage text is printed and the record is not touched.
TEST(LoginTest, WrongArgumentCountIsARunnerError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"login"}, {"login", "-u", "alice", "a:1", "b:2"}}) {
    Client client;
    client.SetRecord(kEarlierLogin);
    ProcessResult r = client.Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Only the start is compared; HelpShowsTheOptionsOfTheBuild checks the option list in full.
    EXPECT_EQ(r.err.rfind("Error: need HOST:PORT argument\nUsage:\n  vrex login [options] "
                          "[HOST:PORT]\n\nOptions:\n",
                          0),
              0u)
        << r.err;
    EXPECT_EQ(client.Record(), kEarlierLogin);
  }
}

// Both builds print this text ahead of their usage. Its last "\n" is the blank line between the
// two.
const char* const kLoginLong =
    "Login\n"
    "  Path registration for Linux, macOS and Windows Subsystem Linux (Optional)\n"
    "    If you register the path of vrex, then you can call the client anywhere.\n"
    "\n"
    "    $ vi ~/.bashrc\n"
    "\n"
    "    .....\n"
    "    export PATH=$PATH:[The path of vrex]\n"
    "\n"
    "    :wq\n"
    "\n"
    "    $ source ~/.bashrc\n"
    "\n"
    "  Login\n"
    "    For Linux or macOS\n"
    "      vrex login\n"
    "\n"
    "    For Windows Command prompt\n"
    "      vrex login -e CP949\n"
    "\n"
    "    For Windows Subsystem Linux\n"
    "      vrex.exe login -u 'YourID' -p 'YourPassword'\n"
    "      (It is recommended to use quote '~~' for your ID and password because of the "
    "whitespace or special characters.)\n"
    "\n";

// The help is compared in full, so adding, renaming or rewording an option has to be followed
// here, for each build that offers it.
TEST(LoginTest, HelpShowsTheOptionsOfTheBuild) {
  ProcessResult r = Client().Run({"login", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kLoginLong) +
                       "Usage:\n"
                       "  vrex login [options] [HOST:PORT]\n"
                       "\n"
                       "Options:\n"
                       "  -c, --certfile string   certificate file\n"
                       "  -e, --encoding string   character encoding (available options: CP949, "
                       "UTF-8) (default \"UTF-8\")\n"
                       "  -h, --help              help for login\n"
                       "  -p, --password string   password\n"
                       "  -t, --teamname string   teamname\n"
                       "  -u, --username string   username\n");

  // Preconfigured certificate: no certificate option; teamname switched off in this build.
  r = Client("vrex-login-preconf").Run({"login", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string(kLoginLong) +
                       "Usage:\n"
                       "  vrex login [options] [HOST:PORT]\n"
                       "\n"
                       "Options:\n"
                       "  -e, --encoding string   character encoding (available options: CP949, "
                       "UTF-8) (default \"UTF-8\")\n"
                       "  -h, --help              help for login\n"
                       "  -p, --password string   password\n"
                       "  -u, --username string   username\n");
}

// The client on a pseudo-terminal, typed at as on a console: the prompts then read a character at
// a time, echo the name, mask the password and see Ctrl-C as a key.
class ClientTerminal : public TerminalSession {
 public:
  // Uses the directory of the given Client, so the test can set the record before and read it
  // afterwards. Declare the Client before the session: locals are destroyed in reverse order, and
  // the directory then outlasts the process that uses it.
  ClientTerminal(const Client& client, const std::vector<std::string>& args)
      : TerminalSession(Words(args), {"VREX_AUTH_DIR=" + client.auth().str(), "LANG=C.UTF-8"},
                        {.time_limit = std::chrono::seconds(30), .type_when_reading_keys = true}) {}

 private:
  // Static because it runs while the arguments for the base class are being built, before this
  // object has any state of its own.
  static std::vector<std::string> Words(const std::vector<std::string>& args) {
    std::vector<std::string> words = {BuildFile("vrex")};
    words.insert(words.end(), args.begin(), args.end());
    return words;
  }
};

TEST(LoginTest, TerminalPromptsEchoTheNameAndMaskThePassword) {
  FakeFront front(kScenario);
  Client client;
  ClientTerminal session(client, {"login", "-c", front.ca_path().string(), front.address()});
  ASSERT_TRUE(session.WaitFor("Username: ")) << session.output();
  // The Enter key sends "\r" on a terminal, not the "\n" used for piped input.
  session.Type("alice\r");
  ASSERT_TRUE(session.WaitFor("Password: ")) << session.output();
  session.Type("p\xc3\xa4ss 1\r");  // six characters, one of them two bytes long
  EXPECT_EQ(session.Finish(), 0) << session.output();
  // The mask has one star per character, not per byte: "p", "ä", "s", "s", the blank and "1" are
  // seven bytes but give six stars.
  EXPECT_TRUE(Contains(session.output(), "Username: alice\r\nPassword: ******\r\n"))
      << session.output();
  EXPECT_TRUE(Contains(session.output(), " level=info msg=\"Welcome, alice\"\r\n"))
      << session.output();
  // Looks for the plain end of the password, which would show up if the echo stopped masking
  // partway.
  EXPECT_FALSE(Contains(session.output(), "ss 1")) << session.output();
  ExpectLoginRequest(front, "alice", "p\xc3\xa4ss 1");
}

// Ctrl-C (03) and Ctrl-D (04) arrive as ordinary keys. What was typed before them stays visible,
// the name as it is and the password as stars, and the line is finished before the fatal message
// is logged.
TEST(LoginTest, InterruptOrEndOfInputAtATerminalPromptEndsTheLogin) {
  struct Case {
    std::string name_keys, password_keys;  // password_keys empty: the name prompt ends it
    std::string shown, message;
  };
  const Case cases[] = {
      {"al\x03", "", "Username: al\r\n", "Interrupt"},
      {"alice\r", "pw\x03", "Username: alice\r\nPassword: **\r\n", "Interrupt"},
      {"alice\r", "\x04", "Username: alice\r\nPassword: \r\n", "EOF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    Client client;
    client.SetRecord(kEarlierLogin);
    // Nothing needs to listen at this address: each case ends at a prompt, before any connection
    // is tried.
    ClientTerminal session(client, {"login", "-c", TestCerts::Ca().string(), "localhost:1"});
    ASSERT_TRUE(session.WaitFor("Username: ")) << session.output();
    session.Type(c.name_keys);
    if (!c.password_keys.empty()) {
      ASSERT_TRUE(session.WaitFor("Password: ")) << session.output();
      session.Type(c.password_keys);
    }
    EXPECT_EQ(session.Finish(), 1);
    EXPECT_TRUE(Contains(session.output(), c.shown)) << session.output();
    // The message is a single word, so the logger writes it without quotes.
    EXPECT_TRUE(Contains(session.output(), " level=fatal msg=" + c.message + "\r\n"))
        << session.output();
    EXPECT_EQ(client.Record(), kEarlierLogin);
  }
}

// The preconfigured build: its port is fixed at configure time (LOGIN_PRECONF_PORT) and the
// fake service listens there with a certificate from the CA built into that client.
TEST(LoginTest, PreconfiguredServerIsTheDefaultWithItsBuiltInCertificate) {
  const std::filesystem::path certs = LOGIN_PRECONF_CERTS;
  // The port is fixed for this build, so two of these services cannot run at the same time. That
  // is why one instance serves all three cases.
  FakeFront front(kScenario, {.port = LOGIN_PRECONF_PORT,
                              .cert_file = certs / "server.pem",
                              .key_file = certs / "server.key"});
  const std::string address = "localhost:" + std::to_string(LOGIN_PRECONF_PORT);
  struct Case {
    std::vector<std::string> args;
    std::string input, prompts;
  };
  // Three ways to name the same server: no address, the host alone, and host with port. None gives
  // a certificate, and each must end with the full address in the log and in the record. This
  // build also has prompts of its own, with "Org" in front.
  const Case cases[] = {
      {{"login"}, "alice\nsecret\n", "Org Username: Org Password: "},
      {{"login", "localhost", "-u", "alice", "-p", "secret"}, "", ""},
      {{"login", address, "-u", "alice", "-p", "secret"}, "", ""},
  };
  // The service keeps its messages from case to case, so the expected count goes 1, 2, 3, and each
  // case must add exactly one login.
  size_t logins = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size());
    Client client("vrex-login-preconf");
    ProcessResult r = client.Run(c.args, c.input);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.prompts);
    EXPECT_TRUE(Contains(r.err, InfoLine("connecting to " + address))) << r.err;
    // The client was given no certificate file, so the one in the record can only be the one built
    // into it.
    EXPECT_EQ(client.Record(), AcceptedRecord(address, ReadFile(certs / "ca.pem"), "UTF-8"));
    EXPECT_EQ(front.Messages("Login").size(), ++logins);
  }
}

// Only the preconfigured host comes with a certificate, and the host name is compared with its
// case: "LOCALHOST" counts as another server. For any other host this build has no option to name
// a certificate, since "-c" is unknown to it.
TEST(LoginTest, PreconfiguredBuildRefusesWhatItDoesNotOffer) {
  struct Case {
    std::vector<std::string> args;
    // Each row fills in one of the two. The empty one matches any text, so it checks nothing.
    std::string err_start, err_end;
  };
  const Case cases[] = {
      {{"login", "otherhost:10001", "-u", "a", "-p", "b"},
       "",
       " level=fatal msg=\"need to specify the certificate file\"\n"},
      {{"login", "LOCALHOST", "-u", "a", "-p", "b"},
       "",
       " level=fatal msg=\"need to specify the certificate file\"\n"},
      {{"login", "a", "b"}, "Error: need HOST:PORT argument\nUsage:\n", ""},
      {{"login", "-c", "ca.pem"}, "Error: unknown shorthand flag: 'c' in -c\nUsage:\n", ""},
      {{"login", "--teamname", "t"}, "Error: unknown flag: --teamname\nUsage:\n", ""},
  };
  for (const Case& c : cases) {
    // Uses the second word as the label, so each row needs at least two arguments.
    SCOPED_TRACE(c.args[1]);
    Client client("vrex-login-preconf");
    client.SetRecord(kEarlierLogin);
    ProcessResult r = client.Run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    ASSERT_GE(r.err.size(), c.err_end.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - c.err_end.size()), c.err_end) << r.err;
    EXPECT_EQ(client.Record(), kEarlierLogin);
  }
}

// A single info line is all that logout prints. No service is started for this test: logging out
// works on the local record alone.
TEST(LogoutTest, ClearsTheRecord) {
  Client client;
  client.SetRecord(kEarlierLogin);
  ProcessResult r = client.Run({"logout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex("time=\"[^\"]+\"" + InfoLine("You have been signed out of VREX."))))
      << r.err;
  EXPECT_EQ(client.Record(), kCleared);

  // Also without any record: logging out leaves the cleared one.
  Client fresh;
  // The directory starts out empty here, so this run also has to create the record file.
  EXPECT_EQ(fresh.Run({"logout"}).status, 0);
  EXPECT_EQ(fresh.Record(), kCleared);
}

// The arguments are checked before anything is cleared, so a mistyped logout leaves the user
// logged in. The error text is compared in full, with the blank line at its end.
TEST(LogoutTest, ArgumentsAreARunnerErrorAndKeepTheRecord) {
  Client client;
  client.SetRecord(kEarlierLogin);
  ProcessResult r = client.Run({"logout", "x"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Error: unknown argument(s)\n"
            "Usage:\n"
            "  vrex logout\n"
            "\n"
            "Options:\n"
            "  -h, --help   help for logout\n"
            "\n");
  EXPECT_EQ(client.Record(), kEarlierLogin);
}

// The record is never written through what has its name: a symbolic link planted there (its
// target keeps its bytes and mode), another name of the old file, a pipe. The new record is a
// regular file of its own, owner-only, and nothing else is left beside it.
TEST(LoginRecordTest, LoginAndLogoutReplaceWhatHasTheRecordsName) {
  FakeFront front(kScenario);
  const std::vector<std::string> login = {"login", "-c", front.ca_path().string(), "-u", "alice",
                                          "-p",    "pw", front.address()};
  const std::string accepted = AcceptedRecord(front.address(), front.ca_pem(), "UTF-8");
  enum class Before { kLink, kSecondName, kPipe };
  const struct Case {
    std::string name;
    Before before;
    std::vector<std::string> args;
    std::string record;  // what .vrex_auth holds afterwards
  } cases[] = {
      {"login over a link", Before::kLink, login, accepted},
      {"logout over a link", Before::kLink, {"logout"}, kCleared},
      {"login over a record with a second name", Before::kSecondName, login, accepted},
      {"logout over a pipe", Before::kPipe, {"logout"}, kCleared},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client;
    const fs::path other = client.auth().path() / "other";
    std::vector<std::string> names = {".vrex_auth"};
    switch (c.before) {
      case Before::kLink:
        WriteFile(other, "the link's target\n");
        fs::permissions(other, fs::perms(0644));
        fs::create_symlink(other, client.RecordPath());
        names.push_back("other");
        break;
      case Before::kSecondName:
        client.SetRecord(kEarlierLogin);
        fs::create_hard_link(client.RecordPath(), other);
        names.push_back("other");
        break;
      case Before::kPipe:
        ASSERT_EQ(::mkfifo(client.RecordPath().c_str(), 0600), 0);
        break;
    }
    ProcessResult r = client.Run(c.args);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::lstat(client.RecordPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << std::oct << st.st_mode;
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(client.Record(), c.record);
    if (c.before == Before::kLink) {
      EXPECT_EQ(ReadFile(other), "the link's target\n");
      EXPECT_EQ(fs::status(other).permissions() & fs::perms::mask, fs::perms(0644));
    }
    if (c.before == Before::kSecondName) {
      EXPECT_EQ(ReadFile(other), kEarlierLogin);
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(client.auth().path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(left, names);  // no temporary file, no lock
  }
}

// A record name held by something else than a regular file (a pipe that would block its
// reader, a link) is refused by every command that needs a login, with a line naming it and
// without waiting on it; the lock is not left held.
TEST(LoginRecordTest, RecordThatIsNoRegularFileIsRefusedWithoutWaiting) {
  for (const std::string kind : {"pipe", "link"}) {
    SCOPED_TRACE(kind);
    Client client;
    if (kind == "pipe") {
      ASSERT_EQ(::mkfifo(client.RecordPath().c_str(), 0600), 0);
    } else {
      // A link to a record that would load.
      WriteFile(client.auth().path() / "elsewhere", kEarlierLogin);
      fs::create_symlink(client.auth().path() / "elsewhere", client.RecordPath());
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"ps"}, std::vector<std::string>{}}) {
      ProcessResult r = client.Run(args);
      EXPECT_FALSE(r.timed_out);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(
          r.err.ends_with(FatalLine(client.RecordPath().string() + ": not a regular file") + "\n"))
          << r.err;
      EXPECT_FALSE(fs::exists(fs::symlink_status(client.auth().path() / ".vrex_lock")));
    }
    EXPECT_EQ(fs::symlink_status(client.RecordPath()).type(),
              kind == "pipe" ? fs::file_type::fifo : fs::file_type::symlink);
  }
}

// The login-directory lock is taken by every command, logout included.
class LoginLockTest : public ::testing::Test {
 protected:
  fs::path LockPath() const { return client_.auth().path() / ".vrex_lock"; }
  Client client_;
};

// A live process named by a lock file written before it started got its id anew: the lock is
// stale and taken at once.
TEST_F(LoginLockTest, LockOfAProcessStartedAfterItWasWrittenIsStale) {
  ChildProcess later({"/bin/sleep", "600"});
  WriteFile(LockPath(), std::to_string(later.pid()) + "\n");
  fs::last_write_time(LockPath(), fs::last_write_time(LockPath()) - std::chrono::hours(1));
  ProcessResult r = client_.Run({"logout"});
  EXPECT_FALSE(r.timed_out) << "the lock was waited for";
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.ends_with(InfoLine("You have been signed out of VREX."))) << r.err;
  EXPECT_EQ(client_.Record(), kCleared);
  EXPECT_FALSE(fs::exists(LockPath()));
}

// A lock held by a live process that may own it is waited for, but not silently: after a while
// one info line names the lock file and the process. The holder lets go once it sees that line.
TEST_F(LoginLockTest, LongWaitForALockIsToldOnce) {
  const fs::path err = client_.auth().path() / "err";
  ChildProcess holder({"/bin/sh", "-c",
                       "until grep -q 'waiting for the lock file' \"$0\" 2>/dev/null; do "
                       "sleep 0.05; done; rm -f \"$1\"",
                       err.string(), LockPath().string()});
  WriteFile(LockPath(), std::to_string(holder.pid()) + "\n");
  ProcessOptions options;
  options.env_set = {"VREX_AUTH_DIR=" + client_.auth().str()};
  options.timeout = std::chrono::seconds(30);
  ProcessResult r = RunProcess(
      {"/bin/sh", "-c", "exec \"$0\" logout 2>\"$1\"", BuildFile("vrex"), err.string()}, options);
  EXPECT_FALSE(r.timed_out) << "no line told of the wait";
  EXPECT_EQ(r.status, 0);
  const std::string told = ReadFile(err);
  EXPECT_TRUE(std::regex_match(
      told, std::regex("time=\"[^\"]+\"" +
                       InfoLine("waiting for the lock file " + LockPath().string() +
                                ", held by process " + std::to_string(holder.pid())) +
                       "time=\"[^\"]+\"" + InfoLine("You have been signed out of VREX."))))
      << told;
  EXPECT_EQ(holder.Wait(), 0);
}

// A stale lock file that this user may not remove (another user's, in a shared folder) ends the
// command with a line that names it and says to remove it, instead of a wait or a bare error.
TEST_F(LoginLockTest, StaleLockOfAnotherUserIsNamedToBeRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play two users";
  // A folder everyone may write, where only a file's owner may remove it, as the temporary
  // folder is; the stale lock is root's, the client runs as nobody.
  const fs::path shared = client_.auth().path() / "shared";
  fs::create_directory(shared);
  fs::permissions(client_.auth().path(), fs::perms(0755));
  fs::permissions(shared, fs::perms(01777));
  const fs::path lock = shared / ".vrex_lock";
  WriteFile(lock, "abc");
  ProcessOptions options;
  options.env_set = {"VREX_AUTH_DIR=" + shared.string()};
  options.timeout = std::chrono::seconds(30);
  ProcessResult r = RunProcess({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                "--clear-groups", BuildFile("vrex"), "logout"},
                               options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(
      r.err.ends_with(FatalLine(lock.string() + ": stale lock file that this user may not remove; "
                                                "remove it") +
                      "\n"))
      << r.err;
  EXPECT_EQ(ReadFile(lock), "abc");
}

}  // namespace
}  // namespace vrex::testing
