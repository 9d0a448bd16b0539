// The client against the fake Front service (Go, grpc-go): every call shape over TLS with Snappy
// both ways, large and empty messages, plain answers, deadlines, statuses, cancellation, and the
// connection failures that must stop a call before any request leaves.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <thread>

#include "client/rpc/grpc/client.h"
#include "protocol/front.pb.h"
#include "tests/support/fake_front.h"
#include "tests/support/waiting_thread.h"

namespace vrex::rpc::grpc {
namespace {

using json = nlohmann::json;
using vrex::testing::FakeFront;
using vrex::testing::FakeFrontOptions;
using vrex::testing::ServerCert;
using namespace std::chrono_literals;

// Every call in these tests has a limit, so a fault shows as a failure rather than a hang.
const CallOptions kGuard{20000ms};

// Dials with the fake service's own CA as root; an empty address means the one the service
// reports. A bad certificate does not show here but at the first call, which the certificate test
// relies on.
Connection Connect(const FakeFront& front, const std::string& address = {}) {
  auto roots = RootCertificates::FromPem(front.ca_pem());
  EXPECT_TRUE(roots.ok());
  auto conn = Connection::Dial(address.empty() ? front.address() : address, *roots);
  EXPECT_TRUE(conn.ok());
  return *conn;
}

// The command does double duty: where a scenario lists its steps under command names, it also
// picks which steps the service plays.
protocol::ExecuteRequest Request(const std::string& command) {
  protocol::ExecuteRequest r;
  r.set_command(command);
  r.set_token("t");
  return r;
}

// The fixed seed gives the same bytes on each run, so a failure can be repeated. Random bytes
// hardly compress, which keeps a large message large on the wire too.
std::string RandomBytes(size_t n) {
  std::mt19937_64 rng(42);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

// Everything that reached the service came as Snappy: the call's encoding header and each
// non-empty message's compressed flag.
void ExpectAllSnappy(const FakeFront& front) {
  for (const json& r : front.Records()) {
    if (r["event"] == "open") {
      EXPECT_EQ(r["encoding"], "snappy") << r;
    }
    // Empty messages are left out, since there is nothing in them to compress; the test of large
    // and empty messages sends one.
    if (r["event"] == "message" && r["size"].get<int>() > 0) {
      EXPECT_EQ(r["compressed"], true) << r;
    }
  }
}

// Reads until the stream ends or fails. Response cannot be deduced from the argument, so callers
// name both types; they pass decltype(*s), a reference type, which collapses with the & of the
// parameter.
template <class Stream, class Response>
std::vector<Response> ReceiveAll(Stream& stream) {
  std::vector<Response> out;
  for (;;) {
    auto r = stream.Receive();
    EXPECT_TRUE(r.ok()) << r.error().message();
    // Receive has three outcomes: an error, a message, or success without a message, which is the
    // normal end. After an error the messages so far are still returned, with the failure already
    // recorded above.
    if (!r.ok() || !*r) return out;
    // The first star opens the result, the second the optional inside it.
    out.push_back(std::move(**r));
  }
}

// Runs unary, server-streaming and client-opened streaming calls one after another on a single
// connection, then checks the service's records of all of them together.
TEST(Interop, EveryCallShapeRoundTripsWithSnappyBothWays) {
  // Each call name maps to a list of steps that the service plays in order. In this notation a
  // list of pairs that start with a string becomes an object, so the extra braces around the steps
  // are what make them an array.
  json scenario = {{"calls",
                    {{"Login", {{{"send", {{"success", true}, {"token", "x.y.z"}}}}}},
                     {"ExecuteInteractive", {{{"say", "NAME\n"}}, {{"log", "note"}}}},
                     {"Internal", {{{"say", "alice\n"}}}},
                     {"Run", {{{"recv", "eos"}}, {{"say", "started\n"}}}},
                     {"UploadDataset", {{{"recv", "eos"}}, {{"say", "stored\n"}}}},
                     {"DownloadFiles",
                      {{{"send", {{"sos", {{"totalsize", 5}, {"totalnumber", 1}}}}}},
                       {{"file", {{"name", "dir/a.txt"}, {"text", "hello"}}}}}},
                     {"GetClient", {{{"file", {{"name", "exe"}, {"text", "binary"}}}}}}}}};
  FakeFront front(scenario.dump());
  Connection conn = Connect(front);

  protocol::LoginRequest login;
  login.set_username("alice");
  login.set_platform("linux amd64");
  auto reply = UnaryCall<protocol::LoginRequest, protocol::LoginResponse>(
      conn, "/protocol.Front/Login", login, kGuard);
  ASSERT_TRUE(reply.ok()) << reply.error().message();
  EXPECT_TRUE(reply->success());
  EXPECT_EQ(reply->token(), "x.y.z");

  {
    auto s = OpenClientStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/ExecuteInteractive", kGuard);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->Send(Request("ps")).ok());
    auto got = ReceiveAll<decltype(*s), protocol::ExecuteResponse>(*s);
    // ReceiveAll has already seen the call end here, so this also checks that half-closing a
    // finished call does no harm to the ones that follow.
    s->CloseSend();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].msg(), "NAME\n");
    // The second answer comes from the "log" step, which differs from "say" by setting this field.
    EXPECT_TRUE(got[1].server_side_log_message());
  }
  {
    auto s = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/Internal", Request("whoami"), kGuard);
    ASSERT_TRUE(s.ok());
    auto got = ReceiveAll<decltype(*s), protocol::ExecuteResponse>(*s);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg(), "alice\n");
  }
  // Both calls take the same sequence of messages, so one body serves them; the text of the answer
  // tells which steps the service played.
  for (std::string call : {"Run", "UploadDataset"}) {
    auto s = OpenClientStream<protocol::FileDataToServer, protocol::ExecuteResponse>(
        conn, "/protocol.Front/" + call, kGuard);
    ASSERT_TRUE(s.ok());
    protocol::FileDataToServer m;
    *m.mutable_request() = Request("run");
    ASSERT_TRUE(s->Send(m).ok());
    // The same object is refilled for each message. Setting one of these parts clears the one
    // before, as the check of the last record shows: it holds eos and nothing else.
    m.mutable_sos()->set_totalsize(3);
    m.mutable_sos()->set_totalnumber(1);
    ASSERT_TRUE(s->Send(m).ok());
    m.mutable_content()->set_filename("main.py");
    m.mutable_content()->set_filesize(3);
    m.mutable_content()->set_chunk("abc");
    ASSERT_TRUE(s->Send(m).ok());
    // Touching the field is enough: eos has nothing to fill in, and its presence is the signal.
    m.mutable_eos();
    ASSERT_TRUE(s->Send(m).ok());
    // The service's step waits for the eos message, not for the half-close, so the answer arrives
    // while the sending side is still open.
    auto got = ReceiveAll<decltype(*s), protocol::ExecuteResponse>(*s);
    s->CloseSend();
    ASSERT_EQ(got.size(), 1u) << call;
    EXPECT_EQ(got[0].msg(), call == "Run" ? "started\n" : "stored\n");
    auto sent = front.Messages(call);
    ASSERT_EQ(sent.size(), 4u) << call;
    EXPECT_EQ(sent[0]["request"]["command"], "run");
    // The number is compared as a string because protobuf's JSON form writes 64-bit integers that
    // way. It writes bytes fields as Base64, hence the decoding on the next line.
    EXPECT_EQ(sent[1]["sos"]["totalsize"], "3");
    EXPECT_EQ(vrex::testing::Base64Decode(sent[2]["content"]["chunk"].get<std::string>()), "abc");
    EXPECT_EQ(sent[3], json::parse(R"({"eos": {}})"));
  }
  {
    auto s = OpenClientStream<protocol::ExecuteRequest, protocol::FileDataToClient>(
        conn, "/protocol.Front/DownloadFiles", kGuard);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->Send(Request("pull")).ok());
    auto got = ReceiveAll<decltype(*s), protocol::FileDataToClient>(*s);
    s->CloseSend();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].sos().totalsize(), 5u);
    EXPECT_EQ(got[1].content().filename(), "dir/a.txt");
    EXPECT_EQ(got[1].content().chunk(), "hello");
  }
  {
    protocol::GetClientRequest req;
    req.set_platform("linux amd64");
    auto s = OpenServerStream<protocol::GetClientRequest, protocol::GetClientResponse>(
        conn, "/protocol.Front/GetClient", req, kGuard);
    ASSERT_TRUE(s.ok());
    auto got = ReceiveAll<decltype(*s), protocol::GetClientResponse>(*s);
    ASSERT_EQ(got.size(), 1u);
    // The scenario gives no size for this file; 6 is the length of "binary".
    EXPECT_EQ(got[0].content().filesize(), 6u);
    EXPECT_EQ(got[0].content().chunk(), "binary");
  }
  ExpectAllSnappy(front);
  for (const json& r : front.Records()) {
    if (r["event"] == "done") {
      // Code 0 is OK in gRPC, so the service too must have seen each call finish well, not just
      // the client.
      EXPECT_EQ(r["code"], 0) << r;
    }
    if (r["event"] == "open") {
      // Only the protocol's own headers: no metadata of the client's.
      for (auto& [name, value] : r["metadata"].items()) {
        EXPECT_TRUE(name == ":authority" || name == "content-type" ||
                    name == "grpc-accept-encoding" || name == "user-agent")
            << name;
      }
    }
  }
}

// Messages sent as "more follows" wait to go out together; waiting for an answer sends them, so
// a caller that gathered and then listens is never left waiting for its own messages.
TEST(Interop, GatheredMessagesGoOutWhenTheCallerWaitsForTheAnswer) {
  FakeFront front(json{{"calls", {{"Run", {{{"recv", 3}}, {{"say", "all three\n"}}}}}}}.dump());
  Connection conn = Connect(front);
  auto s = OpenClientStream<protocol::FileDataToServer, protocol::ExecuteResponse>(
      conn, "/protocol.Front/Run", kGuard);
  ASSERT_TRUE(s.ok());
  protocol::FileDataToServer m;
  *m.mutable_request() = Request("run");
  // None of the sends in this test is marked as the last one, so nothing but the Receive below can
  // push them out.
  ASSERT_TRUE(s->Send(m, /*more_follows=*/true).ok());
  for (const char* name : {"a", "b", "c"}) {
    m.mutable_content()->set_filename(name);
    m.mutable_content()->set_chunk("x");
    ASSERT_TRUE(s->Send(m, /*more_follows=*/true).ok());
  }
  // If waiting did not send the gathered messages, client and service would each wait for the
  // other until the limit in kGuard ended the call with an error.
  auto answer = s->Receive();
  ASSERT_TRUE(answer.ok()) << answer.error().message();
  ASSERT_TRUE(answer->has_value());
  EXPECT_EQ((*answer)->msg(), "all three\n");
  std::vector<json> got = front.Messages("Run");
  // The request and the three contents make four, and the last record being "c" shows that
  // gathering kept the order.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3]["content"]["filename"], "c");
}

// Pairs data that does not compress with data that does, in both directions, and puts a message of
// zero bytes between the large ones, where a framing mistake would upset what follows.
TEST(Interop, LargeAndEmptyMessagesBothWays) {
  const std::string big_random = RandomBytes(300000);
  // The line is 37 bytes long, so the loop stops at 5406 copies, 200022 bytes of highly repetitive
  // text.
  std::string big_text;
  while (big_text.size() < 200000) big_text += "epoch 12 loss 0.1234 accuracy 0.9876\n";
  // The chunk size equals the file size for both large files, so each arrives as a single message
  // instead of being split.
  json scenario = {
      {"calls",
       {{"ExecuteInteractive", {{{"echo", 3}}, {{"send", json::object()}}}},
        {"DownloadFiles",
         {{{"file",
            {{"name", "weights.bin"}, {"size", 300000}, {"data", "random"}, {"chunk", 300000}}}},
          {{"file",
            {{"name", "log.txt"}, {"size", 200000}, {"data", "compressible"}, {"chunk", 200000}}}},
          {{"file", {{"name", "empty"}, {"text", ""}}}}}}}}};
  FakeFront front(scenario.dump());
  Connection conn = Connect(front);
  {
    auto s = OpenClientStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/ExecuteInteractive", kGuard);
    ASSERT_TRUE(s.ok());
    protocol::ExecuteRequest big = Request("echo");
    auto* file = big.add_files();
    file->set_name("weights.bin");
    file->set_content(big_random);
    ASSERT_TRUE(s->Send(big).ok());
    ASSERT_TRUE(s->Send(protocol::ExecuteRequest()).ok());  // empty: encodes as zero bytes
    protocol::ExecuteRequest text = Request("echo");
    text.add_arguments(big_text);
    ASSERT_TRUE(s->Send(text).ok());
    auto got = ReceiveAll<decltype(*s), protocol::ExecuteResponse>(*s);
    s->CloseSend();
    // Three echoes, one for each request, and then the empty message from the "send" step.
    ASSERT_EQ(got.size(), 4u);
    // The echo is the request in JSON, so an empty request comes back as an empty object.
    EXPECT_EQ(got[1].msg(), "{}\n");
    // A message without bytes must still count as a message. Had Receive taken it for the end of
    // the stream, the list would be one shorter.
    EXPECT_EQ(got[3].ByteSizeLong(), 0u) << "the service's empty message";
    auto sent = front.Messages("ExecuteInteractive");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(vrex::testing::Base64Decode(sent[0]["files"][0]["content"].get<std::string>()),
              big_random);
    EXPECT_EQ(sent[1], json::object());
    EXPECT_EQ(sent[2]["arguments"][0], big_text);
  }
  {
    auto s = OpenClientStream<protocol::ExecuteRequest, protocol::FileDataToClient>(
        conn, "/protocol.Front/DownloadFiles", kGuard);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->Send(Request("pull")).ok());
    auto got = ReceiveAll<decltype(*s), protocol::FileDataToClient>(*s);
    // One message for each file; the empty file also gets one, with its name and no chunk.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].content().chunk().size(), 300000u);
    EXPECT_EQ(got[1].content().chunk().size(), 200000u);
    EXPECT_EQ(got[1].content().chunk().substr(0, 9), "00000000,");
    EXPECT_EQ(got[2].content().filename(), "empty");
    EXPECT_EQ(got[2].content().chunk(), "");
  }
  // The service saw the large messages whole; the record shows their sizes.
  for (const json& r : front.Records()) {
    // The limit of 100000 picks out the two large messages and skips the empty one.
    if (r["event"] == "message" && r["call"] == "ExecuteInteractive" && r["size"] > 100000) {
      // Snappy adds only a little to data it cannot shrink, so even the 300000 random bytes have
      // to stay below this bound, with the rest of the message included.
      EXPECT_LT(r["wire_size"].get<int>(), 320000) << r;
    }
  }
  ExpectAllSnappy(front);
}

// A caller that keeps the received bytes gets them placed as it asked (compressed answers are
// decoded there) and may read them itself; a message it leaves is parsed as usual.
TEST(Interop, KeptBytesArePlacedWhereTheCallerAsked) {
  // Both forms are run because placement is checked for compressed answers alone, while keeping
  // and leaving messages must work the same for either.
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress ? "compressed" : "plain");
    // 300000 bytes in chunks of 100000 make the three messages that the loop below reads.
    json scenario = {
        {"compress", compress},
        {"calls",
         {{"DownloadFiles",
           {{{"file",
              {{"name", "w.bin"}, {"size", 300000}, {"data", "random"}, {"chunk", 100000}}}}}}}}};
    FakeFront front(scenario.dump());
    Connection conn = Connect(front);
    auto s = OpenClientStream<protocol::ExecuteRequest, protocol::FileDataToClient>(
        conn, "/protocol.Front/DownloadFiles", kGuard);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->Send(Request("pull")).ok());
    PlacedBytes bytes;
    // Asks that the byte at offset 7 of the message fall on a 4096 boundary. The message itself
    // then starts 7 bytes before one, at an address that leaves 4089 when divided by 4096.
    bytes.lead = 7;
    bytes.align = 4096;
    for (int n = 0; n < 3; ++n) {
      // Fresh objects in each round, so that has_content below speaks for this message and not for
      // an earlier one.
      protocol::FileDataToClient message;
      protocol::FileDataToClient own;
      // The first and last messages are kept and the middle one is left, so the test covers a
      // change from keeping to leaving and back on one stream.
      const bool take = n != 1;
      // The callback sees the encoded bytes, and its return value says whether the caller keeps
      // them: true leaves message unfilled, false has it parsed from the same bytes.
      auto got = s->ReceiveInto(message, bytes, [&](std::string_view view) {
        EXPECT_TRUE(own.ParseFromArray(view.data(), static_cast<int>(view.size())));
        if (compress) {
          EXPECT_EQ((reinterpret_cast<uintptr_t>(view.data()) + 7) % 4096, 0u);
        }
        return take;
      });
      ASSERT_TRUE(got.ok() && *got) << n;
      // Positions 0, 100000 and 200000 show that the messages came in order and that each view
      // held its own message.
      EXPECT_EQ(own.content().position(), n * 100000u);
      EXPECT_EQ(own.content().chunk().size(), 100000u);
      EXPECT_EQ(message.has_content(), !take) << n;
      if (!take) {
        EXPECT_EQ(message.content().chunk(), own.content().chunk());
      }
    }
  }
}

// With windows far smaller than the transfers, grpc-go sends only as credit comes back: two
// downloads at a time share the connection's window, call after call on one connection, and
// each gets everything, so the credit of what was read always went back, for the streams and
// for the connection.
TEST(Interop, SmallWindowsStillCarryEveryByteOfConcurrentDownloads) {
  // Each download is 1048576 bytes in 64 chunks of 16384, about 16 times the stream window set
  // below.
  json scenario = {
      {"calls",
       {{"DownloadFiles",
         {{{"file",
            {{"name", "w.bin"}, {"size", 1 << 20}, {"data", "random"}, {"chunk", 16384}}}}}}}}};
  FakeFront front(scenario.dump());
  auto roots = RootCertificates::FromPem(front.ca_pem());
  ASSERT_TRUE(roots.ok());
  Config config;
  // Together two streams could claim 131070 bytes, more than the connection's 100000, so they
  // compete for it. One stream's unread data can still hold no more than 65535, which leaves room
  // for the other to move.
  config.stream_window = 65535;
  config.connection_window = 100000;
  auto conn = Connection::Dial(front.address(), *roots, config);
  ASSERT_TRUE(conn.ok());
  // Four rounds of two downloads carry 8 MiB over one connection, more than 80 times its window.
  // Credit lost in one round would add up and stall a later one.
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    auto a = OpenClientStream<protocol::ExecuteRequest, protocol::FileDataToClient>(
        *conn, "/protocol.Front/DownloadFiles", kGuard);
    auto b = OpenClientStream<protocol::ExecuteRequest, protocol::FileDataToClient>(
        *conn, "/protocol.Front/DownloadFiles", kGuard);
    ASSERT_TRUE(a.ok() && b.ok());
    ASSERT_TRUE(a->Send(Request("pull")).ok());
    ASSERT_TRUE(b->Send(Request("pull")).ok());
    uint64_t got[2] = {0, 0};
    bool ended[2] = {false, false};
    // Takes one message from each stream in turn. A stream that has ended is skipped, so the
    // longer one can finish alone.
    while (!ended[0] || !ended[1]) {
      for (int i = 0; i < 2; i++) {
        if (ended[i]) continue;
        auto r = i == 0 ? a->Receive() : b->Receive();
        ASSERT_TRUE(r.ok()) << r.error().message();
        if (!*r) {
          ended[i] = true;
        } else {
          // Each chunk must start where the previous one stopped, which rules out gaps, repeats
          // and chunks mixed up between the two streams.
          EXPECT_EQ((*r)->content().position(), got[i]);
          got[i] += (*r)->content().chunk().size();
        }
      }
    }
    EXPECT_EQ(got[0], 1u << 20);
    EXPECT_EQ(got[1], 1u << 20);
  }
}

// The setting turns off compression for the answers alone. The client goes on sending Snappy,
// which the last check confirms.
TEST(Interop, UncompressedAnswersAreAccepted) {
  FakeFront front(
      R"({"compress": false, "calls": {"Internal": [{"say": "plain\n"}, {"send": {}}]}})");
  Connection conn = Connect(front);
  auto s = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      conn, "/protocol.Front/Internal", Request("whoami"), kGuard);
  ASSERT_TRUE(s.ok());
  auto got = ReceiveAll<decltype(*s), protocol::ExecuteResponse>(*s);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].msg(), "plain\n");
  ExpectAllSnappy(front);
}

TEST(Interop, StatusesFromTheServiceAndFromTheClient) {
  // Here the steps for Internal are listed under the command of the request, so one service can
  // end the same call in five ways.
  json scenario = {{"calls",
                    {{"Internal",
                      {{"missing",
                        {{{"say", "partial"}},
                         {{"status", {{"code", 5}, {"message", "no such session: ü 100%"}}}}}},
                       {"slow", {{{"hang", true}}}},
                       {"unknown", {{{"raw", "CAEQAXgqIgJoaQ=="}}}},
                       {"garbage", {{{"raw", "/w=="}}}},
                       {"dropped", {{{"drop", true}}}}}}}}};
  FakeFront front(scenario.dump());
  Connection conn = Connect(front);
  // Uses EXPECT because ASSERT returns without a value, which a lambda that returns a stream does
  // not allow.
  auto open = [&](const std::string& command, CallOptions options = kGuard) {
    auto s = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/Internal", Request(command), options);
    EXPECT_TRUE(s.ok());
    return *s;
  };
  {
    auto s = open("missing");
    // A message sent before a failing status must reach the caller first; the status then takes
    // the place of the normal end.
    auto first = s.Receive();
    ASSERT_TRUE(first.ok() && *first);
    EXPECT_EQ((*first)->msg(), "partial");
    auto end = s.Receive();
    ASSERT_FALSE(end.ok());
    EXPECT_EQ(CodeOf(end.error()), StatusCode::kNotFound);
    // gRPC percent-encodes the status message in its header, so the "ü" and the bare "%" check
    // that the client decodes it exactly once.
    EXPECT_EQ(end.error().message(), "rpc error: code = NotFound desc = no such session: ü 100%");
  }
  {
    // The clock starts before the call is opened. The bound of 10 seconds is generous for a slow
    // machine but below the 20 of kGuard, so it shows that the call's own 300 ms took effect.
    auto started = std::chrono::steady_clock::now();
    auto s = open("slow", CallOptions{300ms});
    auto r = s.Receive();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(CodeOf(r.error()), StatusCode::kDeadlineExceeded);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The service has to notice as well: a deadline that ended the call on the client's side alone
    // would leave it hanging there.
    EXPECT_TRUE(front.WaitFor([](const json& rec) { return rec["event"] == "gone"; }));
  }
  {
    auto s = open("unknown");  // success=true, a field 15 this client does not know, msg "hi"
    auto r = s.Receive();
    // A failure here can be an error or an early end, and error() is read only in the first case.
    ASSERT_TRUE(r.ok() && *r) << (r.ok() ? "end" : r.error().message());
    EXPECT_TRUE((*r)->success());
    EXPECT_EQ((*r)->msg(), "hi");
  }
  {
    // An answer that cannot be read fails its own call. The next block opens another call on the
    // same connection, so that has to survive.
    auto s = open("garbage");
    auto r = s.Receive();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(CodeOf(r.error()), StatusCode::kInternal) << r.error().message();
  }
  {
    // Has to stay the last block, because this command takes down the connection that all the
    // blocks share.
    auto s = open("dropped");
    auto r = s.Receive();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(CodeOf(r.error()), StatusCode::kUnavailable) << r.error().message();
    // The connection is gone; later calls say so at once.
    auto again = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/Internal", Request("missing"), kGuard);
    // The service would answer "missing" on a live connection, so the refusal comes from the
    // client, and already when the call is opened.
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(CodeOf(again.error()), StatusCode::kUnavailable);
  }
}

TEST(Interop, AnotherThreadCancelsOrHalfClosesWhileReceiveWaits) {
  json scenario = {{"calls",
                    {{"ExecuteInteractive", {{{"hang", true}}}},
                     {"Run", {{{"recv", "end"}}, {{"say", "bye\n"}}}}}}};
  FakeFront front(scenario.dump());
  Connection conn = Connect(front);
  {
    auto s = OpenClientStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
        conn, "/protocol.Front/ExecuteInteractive", kGuard);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->Send(Request("logs")).ok());
    // Filled by the other thread and read only after Join, which makes the write visible here. It
    // is declared before the receiver, so it also outlives it.
    std::optional<decltype(s->Receive())> r;
    vrex::testing::WaitingThread receiver([&] { r.emplace(s->Receive()); });
    // Makes sure that Cancel meets a Receive that is already waiting. As an EXPECT it lets the
    // test go on to Cancel and Join even when it fails.
    EXPECT_TRUE(receiver.Blocked());
    s->Cancel();
    receiver.Join();
    ASSERT_FALSE(r->ok());
    EXPECT_EQ(CodeOf(r->error()), StatusCode::kCancelled);
    EXPECT_TRUE(front.WaitFor([](const json& rec) { return rec["event"] == "gone"; }));
  }
  {
    auto s = OpenClientStream<protocol::FileDataToServer, protocol::ExecuteResponse>(
        conn, "/protocol.Front/Run", kGuard);
    ASSERT_TRUE(s.ok());
    protocol::FileDataToServer m;
    *m.mutable_request() = Request("run");
    ASSERT_TRUE(s->Send(m).ok());
    std::vector<protocol::ExecuteResponse> got;
    vrex::testing::WaitingThread receiver(
        [&] { got = ReceiveAll<decltype(*s), protocol::ExecuteResponse>(*s); });
    EXPECT_TRUE(receiver.Blocked());
    // The service's step waits for the end of the client's messages, so this half-close is what
    // frees the receiver: it gets the answer and then the normal end.
    s->CloseSend();
    receiver.Join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg(), "bye\n");
    EXPECT_FALSE(s->Send(m).ok()) << "nothing can be sent after the call ended";
  }
}

TEST(Interop, ClosingTheConnectionEndsItsCalls) {
  FakeFront front(R"({"calls": {"Internal": [{"hang": true}]}})");
  Connection conn = Connect(front);
  auto s = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      conn, "/protocol.Front/Internal", Request("logs"), kGuard);
  ASSERT_TRUE(s.ok());
  std::optional<decltype(s->Receive())> r;
  vrex::testing::WaitingThread receiver([&] { r.emplace(s->Receive()); });
  EXPECT_TRUE(receiver.Blocked());
  // Closing on the client's side gives kCancelled, unlike a connection dropped by the service,
  // which gives kUnavailable.
  conn.Close();
  receiver.Join();
  ASSERT_FALSE(r->ok());
  EXPECT_EQ(CodeOf(r->error()), StatusCode::kCancelled);
  // A closed connection is not dialled again for a new call; opening one on it fails.
  auto again = OpenServerStream<protocol::ExecuteRequest, protocol::ExecuteResponse>(
      conn, "/protocol.Front/Internal", Request("logs"), kGuard);
  EXPECT_FALSE(again.ok());
}

TEST(Interop, UnreachableServiceIsUnavailableAtTheFirstCall) {
  // No service runs in this test. The roots are there because Dial asks for them, and no attempt
  // gets as far as a certificate.
  auto roots = RootCertificates::FromPem(vrex::testing::TestCerts::CaPem());
  ASSERT_TRUE(roots.ok());
  const std::string prefix = "rpc error: code = Unavailable desc = connection error: ";
  // Nothing listens on port 1 of the loopback address. The resolver's own reason for an unknown
  // name depends on whether a name server answers.
  const struct {
    std::string address;
    std::string message;  // a pattern
  } cases[] = {
      {"127.0.0.1:1", prefix + "dial tcp 127\\.0\\.0\\.1:1: connection refused"},
      {"localhost", prefix + "dial tcp localhost: missing port in address"},
      {"no-such-host.invalid:443",
       prefix + "dial tcp: lookup no-such-host\\.invalid: "
                "(name or service not known|temporary failure in name resolution)"},
  };
  for (const auto& c : cases) {
    // Even the address without a port is accepted here; its fault is reported by the first call,
    // like the others.
    auto conn = Connection::Dial(c.address, *roots);
    ASSERT_TRUE(conn.ok()) << "dialling never touches the network";
    auto r = UnaryCall<protocol::LoginRequest, protocol::LoginResponse>(
        *conn, "/protocol.Front/Login", protocol::LoginRequest(), kGuard);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(CodeOf(r.error()), StatusCode::kUnavailable) << r.error().message();
    // CodeOf and the error's own rpc_code must agree on the code.
    EXPECT_EQ(r.error().rpc_code(), StatusCode::kUnavailable);
    // The pattern has to match the whole message, not a part of it, which is why the dots in the
    // addresses are escaped above.
    EXPECT_TRUE(std::regex_match(r.error().message(), std::regex(c.message)))
        << r.error().message();
  }
}

// An untrusted certificate fails in the same way for either kind of address. One issued for
// another host passes the trust check and fails on the address, where names and IP addresses are
// compared separately and give different reasons.
TEST(Interop, WrongCertificatesStopTheCallBeforeAnyRequestLeaves) {
  struct Case {
    ServerCert cert;
    std::string address_kind;
    std::string reason;
  } cases[] = {
      {ServerCert::kUntrusted, "name", "certificate verify failed"},
      {ServerCert::kUntrusted, "ip", "certificate verify failed"},
      {ServerCert::kOtherHost, "name", "hostname mismatch"},
      {ServerCert::kOtherHost, "ip", "IP address mismatch"},
  };
  for (const Case& c : cases) {
    FakeFrontOptions options;
    options.cert = c.cert;
    // The service is set to answer with success, so a failed call can only come from the client
    // turning the certificate down.
    FakeFront front(R"({"calls": {"Login": [{"send": {"success": true}}]}})", options);
    Connection conn = Connect(front, c.address_kind == "ip" ? front.ip_address() : front.address());
    auto r = UnaryCall<protocol::LoginRequest, protocol::LoginResponse>(
        conn, "/protocol.Front/Login", protocol::LoginRequest(), kGuard);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(CodeOf(r.error()), StatusCode::kUnavailable);
    // Looks for the reason anywhere in the message, so the wording around it may change without
    // breaking the test.
    EXPECT_NE(r.error().message().find(c.reason), std::string::npos) << r.error().message();
    // The error alone would not show when the client stopped; the empty record shows that no call
    // reached the service.
    EXPECT_TRUE(front.Records().empty()) << "the service saw a call";
  }
}

}  // namespace
}  // namespace vrex::rpc::grpc
