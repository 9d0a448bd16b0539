// The plain commands end to end against the service: console encodings both ways, output as it
// streams, the service's failure after output, Ctrl-C, an unreachable service, the timeout box.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>

#include "tests/support/fake_front.h"
#include "tests/support/fault_shim.h"
#include "tests/support/logged_in.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scenarios.h"

namespace vrex::testing {
namespace {

using nlohmann::json;

// The login record says CP949, so the same text goes in as kCp949 bytes and has to arrive as
// kUtf8. The first run covers positional arguments, with the text alone and as the last part of a
// path; the second covers the value of an option.
TEST(StreamsTest, Cp949ArgumentsAndTextOptionsReachTheServiceInUtf8) {
  FakeFront front(Answering(json::array()));
  LoggedIn login(
      {.level = 0, .encoding = "CP949", .address = front.address(), .ca_pem = front.ca_pem()});
  ProcessResult r = login.Run({"memo", "a/b/" + kCp949, kCp949});
  ASSERT_EQ(r.status, 0) << r.err;
  r = login.Run({"ps", "-s", kCp949});
  ASSERT_EQ(r.status, 0) << r.err;

  std::vector<json> messages = front.Messages("ExecuteInteractive");
  // An ASSERT, because the lines below index both messages. They stand in the order of the two
  // runs: "memo" first, "ps" second.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["arguments"], json::array({"a/b/" + kUtf8, kUtf8}));
  // kUtf8 is spliced into the JSON text as it is, so it must stay free of quotes and backslashes
  // or the parse fails.
  EXPECT_EQ(messages[1]["flags"],
            json::parse(R"([{"varString": {"name": "search", "value": ")" + kUtf8 + "\"}}]"));
  // The command line as typed, in UTF-8 too: the service decodes no other text.
  EXPECT_EQ(messages[1]["full_command_line"], json::array({"ps", "-s", kUtf8}));
}

// The character is ea b0 80 in UTF-8 and b0 a1 in CP949. The first message ends after ea b0 and
// the second starts with 80, so neither can be converted by itself: the incomplete bytes have to
// be held until the next message completes them.
TEST(StreamsTest, OutputIsConvertedToTheConsoleEncodingAcrossMessageBoundaries) {
  // "x가" cut inside the character, then the rest of it and "y\n".
  FakeFront front(Answering({Output("x\xea\xb0"), Output("\x80y\n")}));
  const struct {
    std::string encoding;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"CP949", {"ps"}, "x\xb0\xa1y\n"},
      {"CP949", {"whoami"}, "x\xb0\xa1y\n"},
      // exec and publish print what the service sent, piece by piece.
      {"CP949", {"exec", "a/b/c", "python"}, "x\xea\xb0\x80y\n"},
      {"CP949", {"publish", "a/b/c", "ckpt", "8080"}, "x\xea\xb0\x80y\n"},
      {"UTF-8", {"ps"}, "x\xea\xb0\x80y\n"},
  };
  // One service answers every case. The encoding belongs to the login record, so each case gets a
  // login of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding + " " + c.args[0]);
    LoggedIn login(
        {.level = 0, .encoding = c.encoding, .address = front.address(), .ca_pem = front.ca_pem()});
    ProcessResult r = login.Run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Compared in Base64 so that a failure prints plain ASCII; b0 a1 is not valid UTF-8 and would
    // be hard to read in a report.
    EXPECT_EQ(Base64Encode(r.out), Base64Encode(c.out));
  }
}

// The four messages "a", "b\n", "" and "c\n" must come out as "ab\nc\n": no line end is added
// after "a", and the empty message does not make a blank line.
TEST(StreamsTest, OutputSplitAcrossMessagesIsPrintedAsItComesWithNothingAdded) {
  FakeFront front(Answering({{{"say", "a"}}, {{"say", "b\n"}}, {{"say", ""}}, {{"say", "c\n"}}}));
  LoggedIn login({.level = 4, .address = front.address(), .ca_pem = front.ca_pem()});
  // The first element spells out its type because the element type of the braced list is deduced
  // from it; the plain braces after it then convert to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"dataset", "ls"}, {"hostname"}}) {
    ProcessResult r = login.Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ab\nc\n");
    EXPECT_EQ(r.err, "");
  }
}

// Both streams matter here: what arrived before the failure stays on standard output, while the
// service's message goes to standard error and the exit status becomes 1.
TEST(StreamsTest, AFailureAfterOutputKeepsTheOutputAndEndsWithTheServiceMessage) {
  FakeFront front(Answering({{{"say", "partial\n"}}, {{"fail", "session not found"}}}));
  LoggedIn login({.level = 4, .address = front.address(), .ca_pem = front.ca_pem()});
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"inspect", "a/b/c"}, {"teams"}}) {
    ProcessResult r = login.Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "partial\n");
    EXPECT_NE(r.err.find(FatalLine("session not found")), std::string::npos) << r.err;
  }
}

// The "hang" step keeps the call open after the first line, so the service never finishes the
// stream and it takes the interrupt to end the command.
TEST(StreamsTest, CtrlCDuringASlowStreamEndsTheCommand) {
  FakeFront front(Answering({{{"say", "first\n"}}, {{"hang", true}}}));
  LoggedIn login({.level = 4, .address = front.address(), .ca_pem = front.ca_pem()});
  ProcessOptions options;
  // Pressed while the stream is open: after its first output.
  options.interrupt_on_output = "first\n";
  ProcessResult r = login.Run({"logs", "--hide-client-log", "-f", "a/b/c"}, options);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 1);
  // The service sent only one line end. The second is written by the client when it is
  // interrupted.
  EXPECT_EQ(r.out, "first\n\n");
  // An interrupt is reported at info level, not as a fatal line, although the exit status is 1.
  EXPECT_NE(r.err.find("level=info msg=\"logs aborted: Interrupted by user\""), std::string::npos)
      << r.err;
  // The client left the call rather than leaving it open.
  EXPECT_TRUE(front.WaitFor([](const json& record) { return record["event"] == "gone"; }))
      << front.Log();
}

// Standard error with every time stamp replaced by "T".
std::string WithoutTimes(const std::string& err) {
  // The pattern stops at the quote that closes the time stamp, so the quoted msg later in the line
  // survives and can be compared exactly.
  return std::regex_replace(err, std::regex("time=\"[^\"]*\""), "time=T");
}

// Two ways of not reaching the service, a refused connection and a name that does not resolve,
// each tried through two commands that use different calls.
TEST(StreamsTest, AnUnreachableServiceEndsWithTheNetworkHintAndAFatalLine) {
  RefusingPort port;
  const std::string refused = "127.0.0.1:" + std::to_string(port.port());
  const struct {
    std::string address;
    // This fragment begins after "'ping " and stops before the final quote, so it holds the quotes
    // between the two suggested commands as well.
    std::string host_and_port;  // as the hint names them
    std::vector<std::string> env;
    std::string reason;
  } cases[] = {
      {refused,
       "127.0.0.1' and 'telnet 127.0.0.1 " + std::to_string(port.port()),
       {},
       "dial tcp " + refused + ": connection refused"},
      // The name that did not resolve stays in the line.
      {"front.invalid:9443", "front.invalid' and 'telnet front.invalid 9443",
       WithFaults({"VREX_FAULT_LOOKUP=front.invalid"}),
       "dial tcp: lookup front.invalid: name or service not known"},
  };
  for (const auto& c : cases) {
    // No service runs in this test, so the certificate comes from TestCerts and not from a
    // FakeFront.
    LoggedIn login({.level = 4, .address = c.address, .ca_pem = TestCerts::CaPem()});
    ProcessOptions options;
    options.env_set = c.env;
    // The fatal line names the call behind the command: "interactive" for "ps", "internal" for
    // "whoami".
    for (const auto& [command, call] :
         {std::pair{std::string("ps"), std::string("interactive")},
          std::pair{std::string("whoami"), std::string("internal")}}) {
      SCOPED_TRACE(c.address + " " + command);
      ProcessResult r = login.Run({command}, options);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The whole of standard error is compared, so the hint must come first, the fatal line
      // second, and nothing else may be printed.
      EXPECT_EQ(WithoutTimes(r.err),
                "time=T level=info msg=\"please check your network connectivity by using 'ping " +
                    c.host_and_port +
                    "'\"\n"
                    "time=T level=fatal msg=\"could not execute " +
                    call + ": rpc error: code = Unavailable desc = connection error: " + c.reason +
                    "\"\n");
    }
  }
}

// RunMerged yields log lines and output in one text, which is what lets a single pattern check
// that the box precedes the log line.
TEST(StreamsTest, TheTimeoutBoxComesBeforeTheOutputUnlessHidden) {
  FakeFront front(Answering({{{"say", "log line\n"}}}));
  LoggedIn login({.level = 4, .address = front.address(), .ca_pem = front.ca_pem()});
  std::string stars;  // a line of 78 "*", as a pattern
  // Each star is escaped, since a bare one is a repetition in a pattern. The two text lines of the
  // box are also 78 characters wide; the six blanks after "minutes" pad the first of them.
  for (int i = 0; i < 78; ++i) stars += "\\*";
  const std::regex box(
      "^time=\"[^\"]+\" level=info msg=\"" + stars +
      "\"\n"
      "time=\"[^\"]+\" level=info msg=\"\\* Interactive session will be terminated "
      "automatically after 30 minutes      \\*\"\n"
      "time=\"[^\"]+\" level=info msg=\"\\* If you don't want to see this message, please use "
      "--hide-client-log option \\*\"\n"
      "time=\"[^\"]+\" level=info msg=\"" +
      stars +
      "\"\n"
      "log line\n$");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"logs", "s/n/1"}, {"events", "s/n/1"}}) {
    ProcessResult r = login.RunMerged(args);
    EXPECT_EQ(r.status, 0);
    // regex_match has to cover the whole text, so an extra line before, inside or after the box
    // fails.
    EXPECT_TRUE(std::regex_match(r.out, box)) << r.out;
  }
  ProcessResult hidden = login.RunMerged({"logs", "s/n/1", "--hide-client-log"});
  EXPECT_EQ(hidden.status, 0);
  EXPECT_EQ(hidden.out, "log line\n");
  // The switch is the client's own: no request carries it.
  const std::vector<json> messages = front.Messages();
  // One request for each of the three runs. Without this count, the loop below would also pass
  // with no messages at all.
  ASSERT_EQ(messages.size(), 3u);
  for (const json& message : messages) EXPECT_FALSE(message.contains("flags")) << message;
}

}  // namespace
}  // namespace vrex::testing
