// The HTTP/2 session driven by bytes from a scripted server and by a hand-moved clock.
#include "client/rpc/grpc/session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/h2_peer.h"

namespace vrex::rpc::grpc {
namespace {

using testing::FramedMessage;
using testing::H2Peer;
using namespace std::chrono_literals;

// Carries no grpc-status, so these headers only open a response; the trailers sent later end it.
const Headers kResponseHeaders = {
    {":status", "200"}, {"content-type", "application/grpc"}, {"grpc-encoding", "snappy"}};

// Ties the client to the scripted peer in memory, without sockets or real time: `now` moves only
// when a test moves it. Pump carries the bytes between them, so a test decides when each side
// hears of the other.
struct Harness {
  explicit Harness(Config c = {}, bool auto_ping_ack = true)
      : config(c), client(c, "svc.example:443", now), peer(auto_ping_ack) {}

  // Moves bytes both ways until neither side has anything to say.
  void Pump() {
    // One side's answer can call for another, so it goes on until a round in which both are
    // silent. The bound turns an endless exchange into a test failure rather than a hang.
    for (int round = 0; round < 100; round++) {
      std::string out;
      client.Produce(out, 1 << 20);
      if (!out.empty()) {
        EXPECT_TRUE(peer.Feed(out));
      }
      std::string in = peer.Drain();
      if (!in.empty()) last_receive = client.Receive(in.data(), in.size(), now);
      if (out.empty() && in.empty()) return;
    }
    ADD_FAILURE() << "the two sides never went quiet";
  }

  std::shared_ptr<CallState> Start(const std::string& path, std::vector<std::string> messages,
                                   bool close_send,
                                   std::optional<Session::Clock::duration> timeout = {}) {
    std::optional<Session::Clock::time_point> deadline;
    if (timeout) deadline = now + *timeout;
    auto call = std::make_shared<CallState>(path, config.max_receive_message, deadline);
    for (auto& m : messages) {
      // ReadData subtracts what it copies from this count, so it must equal the framed length:
      // payload plus header, for example 100000 + 5.
      call->send.bytes += m.size() + kMessageHeaderSize;
      call->send.chunks.push_back(FramedMessage(m, true));
    }
    call->send.closed = close_send;
    EXPECT_TRUE(client.Start(call, now).ok());
    Pump();
    return call;
  }

  // Declared before `client`, whose constructor reads it: members are initialised in the order of
  // declaration.
  Session::Clock::time_point now = Session::Clock::time_point() + 1h;
  Config config;
  Session client;
  H2Peer peer;
  RpcStatus last_receive;
};

std::string Body(const std::vector<std::string>& payloads) {
  std::string out;
  for (const auto& p : payloads) out += FramedMessage(p, true);
  return out;
}

// 64-bit FNV-1a, in hex: tells two long byte strings apart in a line.
std::string Digest(std::string_view bytes) {
  uint64_t h = 14695981039346656037u;
  // The cast matters where char is signed: a byte such as 0xff would otherwise spread its sign
  // into the upper 56 bits.
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211u;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Bodies run to 100 KB: on a mismatch, sizes, digests and the first differing byte, not the
// bytes themselves.
::testing::AssertionResult SameBytes(std::string_view got, std::string_view want) {
  if (got == want) return ::testing::AssertionSuccess();
  // Bounds the search, so when one string is the start of the other the reported byte is the
  // shorter length: "ab" against "abc" gives 2.
  const size_t common = std::min(got.size(), want.size());
  size_t at = 0;
  while (at < common && got[at] == want[at]) at++;
  return ::testing::AssertionFailure()
         << got.size() << " bytes (" << Digest(got) << ") where " << want.size() << " bytes ("
         << Digest(want) << ") were expected; they differ from byte " << at;
}

TEST(Session, UnaryCallCarriesGrpcHeadersAndGetsMessageAndStatus) {
  Harness h;
  auto call = h.Start("/protocol.Front/Login", {"request"}, true, 15s);
  ASSERT_EQ(h.peer.streams.size(), 1u);
  auto& [id, req] = *h.peer.streams.begin();
  EXPECT_EQ(req.Header(":method"), "POST");
  EXPECT_EQ(req.Header(":scheme"), "https");
  EXPECT_EQ(req.Header(":path"), "/protocol.Front/Login");
  EXPECT_EQ(req.Header(":authority"), "svc.example:443");
  EXPECT_EQ(req.Header("content-type"), "application/grpc");
  EXPECT_EQ(req.Header("te"), "trailers");
  EXPECT_EQ(req.Header("grpc-encoding"), "snappy");
  EXPECT_EQ(req.Header("grpc-accept-encoding"), "snappy");
  // The clock stands still between the making of the deadline and Start, so the full 15 s is left;
  // nanoseconds would need eleven digits, hence microseconds.
  EXPECT_EQ(req.Header("grpc-timeout"), "15000000u");
  EXPECT_EQ(req.headers.size(), 9u) << "no headers beyond the protocol's";
  EXPECT_TRUE(SameBytes(req.body, Body({"request"})));
  EXPECT_TRUE(req.ended);

  h.peer.Respond(id, kResponseHeaders);
  h.peer.SendData(id, Body({"response"}));
  h.Pump();
  h.peer.SendTrailers(id, {{"grpc-status", "0"}});
  h.Pump();
  ASSERT_TRUE(call->response.ended());
  EXPECT_TRUE(call->response.status()->ok());
  // The end of the call doesn't discard a message that was received before it.
  EXPECT_EQ(call->response.PopMessage().payload, "response");
  // OnStreamClose took the call out of the session before Sweep could see it.
  EXPECT_FALSE(h.peer.streams[id].reset) << "a stream closed by both sides needs no reset";
}

TEST(Session, StreamingSendsAsTheQueueGrowsAndHalfClosesOnRequest) {
  Harness h;
  auto call = h.Start("/protocol.Front/Run", {"first"}, false);
  int32_t id = call->stream_id;
  EXPECT_TRUE(SameBytes(h.peer.streams[id].body, Body({"first"})));
  EXPECT_FALSE(h.peer.streams[id].ended);
  // The queue ran dry while still open, so ReadData parked the stream; ResumeSend below does
  // nothing without this flag.
  EXPECT_TRUE(call->send.deferred);

  call->send.chunks.push_back(FramedMessage(std::string(100000, 'x'), true));
  // Kept by hand, as Start does: the payload and its 5-byte message header.
  call->send.bytes += 100005;
  call->send.closed = true;
  h.client.ResumeSend(*call);
  h.Pump();
  EXPECT_TRUE(SameBytes(h.peer.streams[id].body, Body({"first", std::string(100000, 'x')})));
  EXPECT_TRUE(h.peer.streams[id].ended);
  EXPECT_EQ(call->send.bytes, 0u);
}

TEST(Session, ServiceEndingFirstMakesTheClientResetWithNoError) {
  Harness h;
  auto call = h.Start("/protocol.Front/ExecuteInteractive", {"req"}, false);
  int32_t id = call->stream_id;
  // A response of headers only: the status and END_STREAM come in one block while the request is
  // still open. Sweep then resets with NO_ERROR because the service has ended its side; a call
  // given up by the client gets CANCEL instead.
  h.peer.Respond(id,
                 {{":status", "200"},
                  {"content-type", "application/grpc"},
                  {"grpc-status", "7"},
                  {"grpc-message", "not allowed"}},
                 true);
  h.Pump();
  EXPECT_EQ(call->response.status()->code, StatusCode::kPermissionDenied);
  EXPECT_EQ(call->response.status()->message, "not allowed");
  EXPECT_EQ(h.peer.streams[id].reset, NGHTTP2_NO_ERROR);
}

// An HTTP proxy in front of the service refuses an upload that outgrew its limit: its page, the
// end of the stream and a reset while the client still sends. The call ends with the proxy's
// status in the stock client's words, not with the reset that followed it.
TEST(Session, ProxyRefusingAnUploadEndsTheCallWithItsHttpStatus) {
  Harness h;
  auto call = h.Start("/protocol.Front/UploadDataset", {"request"}, false);
  const int32_t id = call->stream_id;
  call->send.chunks.push_back(FramedMessage(std::string(50000, 'x'), true));
  call->send.bytes += 50005;
  h.client.ResumeSend(*call);
  h.peer.Respond(id, {{":status", "413"}, {"content-type", "text/html"}});
  h.peer.SendData(id, "<html>413 Request Entity</html>\r\n", true);
  h.Pump();
  h.peer.Reset(id, NGHTTP2_NO_ERROR);  // sent after the page (the scripted peer would reorder)
  h.Pump();
  ASSERT_TRUE(call->response.ended());
  EXPECT_EQ(call->response.status()->code, StatusCode::kUnknown);
  EXPECT_EQ(call->response.status()->message,
            "Request Entity Too Large: HTTP status code 413; transport: received the unexpected "
            "content-type \"text/html\"");
  EXPECT_EQ(call->response.status()->http_status, 413);
  EXPECT_FALSE(call->response.HasMessage());
}

// A proxy that gives up on a quiet stream (a read timeout) resets it: the call names the code.
TEST(Session, ProxyResetNamesTheHttp2ErrorCode) {
  Harness h;
  auto call = h.Start("/protocol.Front/ExecuteInteractive", {"req"}, false);
  h.peer.Respond(call->stream_id, kResponseHeaders);
  h.peer.SendData(call->stream_id, Body({"some output"}));
  h.Pump();
  h.peer.Reset(call->stream_id, NGHTTP2_PROTOCOL_ERROR);
  h.Pump();
  ASSERT_TRUE(call->response.ended());
  EXPECT_EQ(call->response.status()->code, StatusCode::kInternal);
  EXPECT_EQ(call->response.status()->message,
            "stream terminated by RST_STREAM with error code: PROTOCOL_ERROR");
}

TEST(Session, CancelAndDeadlineResetTheStream) {
  Harness h;
  auto cancelled = h.Start("/protocol.Front/Internal", {"a"}, true);
  auto timed = h.Start("/protocol.Front/Internal", {"b"}, true, 2s);
  h.client.Cancel(*cancelled, MakeStatus(StatusCode::kCancelled, "context canceled"));
  h.Pump();
  EXPECT_EQ(h.peer.streams[cancelled->stream_id].reset, NGHTTP2_CANCEL);
  EXPECT_FALSE(timed->response.ended());
  // The deadline in 2 s comes before the keep-alive ping, and the cancelled call no longer counts.
  ASSERT_TRUE(h.client.NextTimer());
  EXPECT_EQ(*h.client.NextTimer(), h.now + 2s);

  // Exactly at the deadline, not past it: Tick has to count that as expired.
  h.now += 2s;
  h.client.Tick(h.now);
  h.Pump();
  EXPECT_EQ(timed->response.status()->code, StatusCode::kDeadlineExceeded);
  EXPECT_EQ(h.peer.streams[timed->stream_id].reset, NGHTTP2_CANCEL);
}

// Credit goes back only for what the application took, never more (the service would be let
// past the window and memory), and soon after it took it (a service waiting on credit stalls).
TEST(Session, FlowControlCreditReturnsOnlyAsTheApplicationReads) {
  Config c;
  c.stream_window = 65535;
  c.connection_window = 1 << 20;
  Harness h(c);
  h.Pump();
  // The connection's window is raised from HTTP/2's 65535 at the start: credit of no data.
  const uint64_t raised = h.peer.credit[0];
  EXPECT_EQ(raised, (1u << 20) - 65535u);
  auto call = h.Start("/protocol.Front/DownloadFiles", {"req"}, true);
  int32_t id = call->stream_id;
  h.peer.Respond(id, kResponseHeaders);
  std::vector<std::string> sent;
  for (char c = 'a'; c < 'a' + 24; c++) sent.push_back(std::string(9000 + 700 * (c - 'a'), c));
  h.peer.SendData(id, Body(sent));
  h.Pump();
  EXPECT_LE(call->unconsumed, 65535u) << "the service is held to the window";
  EXPECT_EQ(h.peer.credit[id], 0u) << "nothing read, nothing returned";
  EXPECT_EQ(h.peer.credit[0], raised);

  // At most this much taken may wait to go back: a sixteenth of each window.
  const uint64_t stream_step = c.stream_window / 16, connection_step = c.connection_window / 16;
  std::vector<std::string> got;
  uint64_t taken = 0;
  for (int round = 0; round < 100 && got.size() < sent.size(); round++) {
    ASSERT_TRUE(call->response.HasMessage()) << "the service stalled after " << got.size();
    RawMessage m = call->response.PopMessage();
    h.client.Consume(*call, m.wire_size());
    taken += m.wire_size();
    got.push_back(m.payload);
    h.Pump();
    SCOPED_TRACE(got.size());
    EXPECT_LE(h.peer.credit[id], taken);
    EXPECT_LT(taken - h.peer.credit[id], stream_step);
    EXPECT_LE(h.peer.credit[0] - raised, taken);
    EXPECT_LT(taken - (h.peer.credit[0] - raised), connection_step);
  }
  ASSERT_EQ(got.size(), sent.size());
  for (size_t i = 0; i < got.size(); i++)
    EXPECT_TRUE(SameBytes(got[i], sent[i])) << "message " << i;
  EXPECT_EQ(call->unconsumed, 0u);
  h.peer.SendTrailers(id, {{"grpc-status", "0"}});
  h.Pump();
  EXPECT_TRUE(call->response.status()->ok());
}

TEST(Session, KeepAlivePingsWhenIdleAndGivesUpWithoutAnswer) {
  {
    Harness h;
    h.Pump();
    // After 23 s of silence no ping is due yet; one second more makes it 24.
    h.now += 23s;
    h.client.Tick(h.now);
    h.Pump();
    EXPECT_EQ(h.peer.pings, 0);
    h.now += 1s;
    h.client.Tick(h.now);
    h.Pump();
    EXPECT_EQ(h.peer.pings, 1) << "also with no call active";
    // Longer than the 20 s allowed for an answer, so this would fail if the ping still counted as
    // open.
    h.now += 30s;  // the answer came: the connection lives on and pings again later
    h.client.Tick(h.now);
    EXPECT_FALSE(h.client.failure());
  }
  {
    // Nothing answers the ping, so the timeout runs from it: still alive 19 s later, failed at 20.
    Harness h(Config{}, /*auto_ping_ack=*/false);
    auto call = h.Start("/protocol.Front/Internal", {"a"}, true);
    h.now += 24s;
    h.client.Tick(h.now);
    h.Pump();
    EXPECT_EQ(h.peer.pings, 1);
    h.now += 19s;
    h.client.Tick(h.now);
    EXPECT_FALSE(h.client.failure());
    h.now += 1s;
    h.client.Tick(h.now);
    ASSERT_TRUE(h.client.failure());
    EXPECT_EQ(h.client.failure()->code, StatusCode::kUnavailable);
    EXPECT_EQ(call->response.status()->code, StatusCode::kUnavailable);
  }
}

TEST(Session, GoAwayRefusesLaterStreamsAndStopsNewCalls) {
  Harness h;
  auto first = h.Start("/protocol.Front/Internal", {"a"}, true);
  auto second = h.Start("/protocol.Front/Internal", {"b"}, true);
  // Names stream 1 as the last one served. Streams started by a client have odd IDs, so the second
  // call is stream 3, lies above it and is refused.
  h.peer.GoAway(first->stream_id);
  h.Pump();
  EXPECT_FALSE(first->response.ended()) << "the service still finishes calls it accepted";
  ASSERT_TRUE(second->response.ended());
  EXPECT_EQ(second->response.status()->code, StatusCode::kUnavailable);
  EXPECT_EQ(second->response.status()->message,
            "the service refused the call: it is closing the connection (GOAWAY)");
  EXPECT_FALSE(h.client.Accepting());
  auto third = std::make_shared<CallState>("/protocol.Front/Internal", 100, std::nullopt);
  EXPECT_EQ(h.client.Start(third, h.now).code, StatusCode::kUnavailable);
}

TEST(Session, GarbageFromTheServiceBreaksTheConnection) {
  Harness h;
  auto call = h.Start("/protocol.Front/Internal", {"a"}, true);
  std::string junk = "HTTP/1.1 400 Bad Request\r\n\r\n";
  // The text isn't an HTTP/2 frame. nghttp2 reacts by queuing a GOAWAY, so the returned status
  // isn't checked here and the call ends in Produce.
  h.client.Receive(junk.data(), junk.size(), h.now);
  std::string out;
  h.client.Produce(out, 1 << 20);  // the GOAWAY goes out, then the session is finished
  EXPECT_TRUE(h.client.Finished());
  ASSERT_TRUE(call->response.ended());
  EXPECT_EQ(call->response.status()->code, StatusCode::kUnavailable);
}

// The application drops calls (or fails to decode one of their messages) after reading only
// part of them, the service's status already in: what they never read must go back to the
// connection's window, or after a few such calls the service can send nothing more.
TEST(Session, DroppedCallsGiveBackTheCreditOfWhatTheyNeverRead) {
  Config c;
  c.stream_window = 65535;
  // Each call brings 50 messages of 1005 bytes, 50250 in all, and reads one. If the other 49245
  // stayed charged, the window of 262144 would run out in the sixth of the twelve calls.
  c.connection_window = 256 << 10;
  Harness h(c);
  for (int i = 0; i < 12; i++) {
    SCOPED_TRACE(i);
    auto call = h.Start("/protocol.Front/DownloadFiles", {"req"}, true);
    int32_t id = call->stream_id;
    h.peer.Respond(id, kResponseHeaders);
    h.peer.SendData(id, Body(std::vector<std::string>(50, std::string(1000, 'm'))));
    // Closes the stream before anything is read. The call has then left calls_, with its unread
    // messages still holding credit.
    h.peer.SendTrailers(id, {{"grpc-status", "0"}});
    h.Pump();
    ASSERT_TRUE(call->response.HasMessage())
        << "the service could send nothing "
        << (call->response.ended() ? call->response.status()->message : "");
    RawMessage first = call->response.PopMessage();
    h.client.Consume(*call, first.wire_size());
    RpcStatus why = i % 2 == 0 ? MakeStatus(StatusCode::kCancelled, "context canceled")
                               : MakeStatus(StatusCode::kInternal, "cannot decode");
    // Sweep no longer finds this call, so Cancel itself has to return the 49245 bytes.
    h.client.Cancel(*call, why);
    h.Pump();
    EXPECT_FALSE(call->response.HasMessage()) << "a cancelled call yields no more messages";
    EXPECT_EQ(call->response.status()->code, why.code);
  }
}

// 50,000 one-byte references to a 3 KB table entry: 150 MB of header from 50 KB of HPACK.
TEST(Session, HeaderBlocksAreHeldToTheAdvertisedLimit) {
  Harness h;
  auto call = h.Start("/protocol.Front/Internal", {"a"}, true);
  EXPECT_EQ(h.peer.ClientSetting(NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE), 65536u);
  // A field counts 6 + 3000 + 32 bytes, so the 22nd copy goes over 65536 and the other 49978 are
  // not stored.
  h.peer.RespondRepeating(call->stream_id, kResponseHeaders, "x-bomb", std::string(3000, 'x'),
                          50000);
  h.Pump();
  ASSERT_TRUE(call->response.ended());
  EXPECT_EQ(call->response.status()->code, StatusCode::kResourceExhausted);
  EXPECT_EQ(call->response.status()->message,
            "the service sent a header block larger than the limit of 65536 bytes");
  EXPECT_EQ(call->header_block.capacity(), 0u);
  EXPECT_TRUE(h.peer.streams[call->stream_id].reset);
  EXPECT_FALSE(h.client.failure()) << "only the call fails: " << h.client.failure()->message;

  // Just under the limit is fine.
  auto fits = h.Start("/protocol.Front/Internal", {"a"}, true);
  // Twenty fields of 5 + 3000 + 32 bytes make 60740, and the three response headers add 153: 60893
  // in one block. The trailers are counted afresh.
  h.peer.RespondRepeating(fits->stream_id, kResponseHeaders, "x-big", std::string(3000, 'y'), 20);
  h.peer.SendTrailers(fits->stream_id, {{"grpc-status", "0"}});
  h.Pump();
  ASSERT_TRUE(fits->response.ended());
  EXPECT_TRUE(fits->response.status()->ok()) << fits->response.status()->message;
}

// The service sends more than the stream's window: this side resets the stream, and the call
// says so instead of blaming the service for the reset.
TEST(Session, TheClientsOwnResetIsReportedAsSuch) {
  Config c;
  c.stream_window = 65535;
  Harness h(c);
  auto call = h.Start("/protocol.Front/DownloadFiles", {"req"}, true);
  h.peer.Respond(call->stream_id, kResponseHeaders);
  h.Pump();
  std::string frames;
  // Built by hand, since the peer keeps to the window. Three frames of 16384 make 49152; the
  // fourth brings 65536, one byte over 65535.
  for (int i = 0; i < 5; i++) {
    const uint32_t len = 16384;
    const uint32_t id = static_cast<uint32_t>(call->stream_id);
    // The nine bytes of an HTTP/2 frame header: a 24-bit length, here 0x004000, then type, flags
    // and stream ID, with the high bytes first.
    frames += std::string{static_cast<char>(len >> 16),
                          static_cast<char>(len >> 8),
                          static_cast<char>(len & 0xff),
                          0 /* DATA */,
                          0,
                          static_cast<char>(id >> 24),
                          static_cast<char>(id >> 16),
                          static_cast<char>(id >> 8),
                          static_cast<char>(id & 0xff)};
    frames += std::string(len, '\0');
  }
  h.client.Receive(frames.data(), frames.size(), h.now);
  std::string out;
  // The reset goes out here, and only then does nghttp2 report the stream closed, which is what
  // ends the call.
  h.client.Produce(out, 1 << 20);
  ASSERT_TRUE(call->response.ended());
  EXPECT_EQ(call->response.status()->code, StatusCode::kInternal);
  EXPECT_EQ(call->response.status()->message,
            "the client reset the stream: the service broke the HTTP/2 protocol "
            "(FLOW_CONTROL_ERROR)");
}

}  // namespace
}  // namespace vrex::rpc::grpc
