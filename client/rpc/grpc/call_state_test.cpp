// The receiving side of a call, driven by HTTP/2 events alone.
#include "client/rpc/grpc/call_state.h"

#include <gtest/gtest.h>

#include <string>

namespace vrex::rpc::grpc {
namespace {

// ResponseState only records the encoding's name and leaves decompression to its caller, so
// payloads in these tests stay plain text even when flagged compressed.
const Headers kOkHeaders = {
    {":status", "200"}, {"content-type", "application/grpc"}, {"grpc-encoding", "snappy"}};

// Builds one message as it travels: the header, then the payload. `compressed` only sets the flag;
// the payload bytes are not changed.
std::string Framed(const std::string& payload, bool compressed = false) {
  std::string out(kMessageHeaderSize, '\0');
  WriteMessageHeader(out.data(), compressed, static_cast<uint32_t>(payload.size()));
  return out + payload;
}

// An empty `message` leaves the grpc-message field out altogether.
Headers Trailers(const std::string& code, const std::string& message = "") {
  Headers h = {{"grpc-status", code}};
  if (!message.empty()) h.emplace_back("grpc-message", message);
  return h;
}

TEST(ResponseState, MessagesThenTrailers) {
  ResponseState r(1 << 20);
  r.OnHeaders(kOkHeaders, false);
  std::string data = Framed("one", true) + Framed("two");
  // Four bytes are less than the five-byte message header, so the deframer has to carry a partial
  // header over to the next call.
  r.OnData(data.data(), 4);
  r.OnData(data.data() + 4, data.size() - 4);
  EXPECT_FALSE(r.ended());
  r.OnHeaders(Trailers("0"), true);
  // A close with code 0 would mean Internal for a call without a status; after good trailers it
  // must change nothing.
  r.OnStreamClose(0);
  ASSERT_TRUE(r.ended());
  EXPECT_TRUE(r.status()->ok());
  EXPECT_EQ(r.encoding(), "snappy");
  ASSERT_TRUE(r.HasMessage());
  RawMessage first = r.PopMessage();
  EXPECT_TRUE(first.compressed);
  EXPECT_EQ(first.payload, "one");
  EXPECT_EQ(r.PopMessage().payload, "two");
  EXPECT_FALSE(r.HasMessage());
}

TEST(ResponseState, ServiceErrorKeepsEarlierMessagesAndDecodesItsText) {
  ResponseState r(1 << 20);
  r.OnHeaders(kOkHeaders, false);
  std::string data = Framed("partial output");
  r.OnData(data.data(), data.size());
  // E2 80 9C and E2 80 9D are the UTF-8 bytes of curly quotes and %25 is a percent sign. The last
  // '%' has nothing after it and stays, so the text ends in "100%%".
  r.OnHeaders(Trailers("9", "disk %E2%80%9Cfull%E2%80%9D at 100%25%"), true);
  ASSERT_TRUE(r.ended());
  EXPECT_EQ(r.status()->code, StatusCode::kFailedPrecondition);
  // The literal is split because a hex escape takes in every hex digit that follows: without the
  // break, the f of "full" would become part of \x9C.
  EXPECT_EQ(r.status()->message,
            "disk \xE2\x80\x9C"
            "full\xE2\x80\x9D at 100%%");
  EXPECT_TRUE(r.HasMessage());
}

// Each case plays its events into a fresh ResponseState and names the code the call must end with.
// A new rule for ending a call can be covered by one more row.
TEST(ResponseState, FinalStatusFromEventSequences) {
  struct Case {
    std::string name;
    std::function<void(ResponseState&)> events;
    StatusCode code;
  };
  // The returned function captures by value, since `h` and `end` are gone by the time the loop
  // below runs it.
  auto headers = [](Headers h, bool end) { return [=](ResponseState& r) { r.OnHeaders(h, end); }; };
  const Case cases[] = {
      {"trailers-only error",
       headers({{":status", "200"},
                {"content-type", "application/grpc"},
                {"grpc-status", "5"},
                {"grpc-message", "no such session"}},
               true),
       StatusCode::kNotFound},
      {"trailers-only success",
       headers(
           {{":status", "200"}, {"content-type", "application/grpc+proto"}, {"grpc-status", "0"}},
           true),
       StatusCode::kOk},
      {"HTTP 404", headers({{":status", "404"}, {"content-type", "text/html"}}, true),
       StatusCode::kUnimplemented},
      {"HTTP 503", headers({{":status", "503"}}, false), StatusCode::kUnavailable},
      {"HTTP 500", headers({{":status", "500"}}, false), StatusCode::kUnknown},
      {"not gRPC", headers({{":status", "200"}, {"content-type", "text/html"}}, false),
       StatusCode::kUnknown},
      {"trailers without grpc-status",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         r.OnHeaders({{"x", "y"}}, true);
       },
       StatusCode::kInternal},
      {"malformed grpc-status",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         r.OnHeaders(Trailers("1x"), true);
       },
       StatusCode::kInternal},
      {"unknown status number",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         // 99 is a well-formed number, so it gets as far as CodeFromNumber and ends as Unknown,
         // not as the Internal of a malformed one.
         r.OnHeaders(Trailers("99"), true);
       },
       StatusCode::kUnknown},
      {"success trailers inside a message",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         // Framed("abc") is 5 + 3 = 8 bytes. The first 6 hold the header and one payload byte, so
         // the message is still open when the success trailers arrive.
         std::string d = Framed("abc").substr(0, 6);
         r.OnData(d.data(), d.size());
         r.OnHeaders(Trailers("0"), true);
       },
       StatusCode::kInternal},
      {"stream closed without trailers",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         r.OnStreamClose(0);
       },
       StatusCode::kInternal},
      {"reset: cancel", [](ResponseState& r) { r.OnStreamClose(8); }, StatusCode::kCancelled},
      {"reset: refused", [](ResponseState& r) { r.OnStreamClose(7); }, StatusCode::kUnavailable},
      {"reset: protocol error", [](ResponseState& r) { r.OnStreamClose(1); },
       StatusCode::kInternal},
      {"reset: calm down", [](ResponseState& r) { r.OnStreamClose(11); },
       StatusCode::kResourceExhausted},
      {"data before headers",
       [](ResponseState& r) {
         std::string d = Framed("x");
         r.OnData(d.data(), d.size());
       },
       StatusCode::kInternal},
      {"reserved flag",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         // A whole five-byte header with flag byte 7 and length 0, so only the flag can be the
         // reason for the refusal.
         std::string d = "\x07" + std::string(4, '\0');
         r.OnData(d.data(), d.size());
       },
       StatusCode::kInternal},
      {"message over the limit",
       [](ResponseState& r) {
         r.OnHeaders(kOkHeaders, false);
         // 2000 payload bytes exceed the limit of 1000 set in the loop below. OnData passes the
         // deframer's own status on, hence ResourceExhausted and not Internal.
         std::string d = Framed(std::string(2000, 'a'));
         r.OnData(d.data(), d.size());
       },
       StatusCode::kResourceExhausted},
  };
  for (const Case& c : cases) {
    ResponseState r(1000);
    c.events(r);
    // Ends the test at the first case without a status, because the next line reads the optional's
    // value.
    ASSERT_TRUE(r.ended()) << c.name;
    EXPECT_EQ(r.status()->code, c.code) << c.name << ": " << r.status()->message;
  }
}

TEST(ResponseState, InformationalHeadersAreSkipped) {
  ResponseState r(100);
  r.OnHeaders({{":status", "100"}}, false);
  EXPECT_FALSE(r.ended());
  r.OnHeaders(kOkHeaders, false);
  r.OnHeaders(Trailers("0"), true);
  EXPECT_TRUE(r.status()->ok());
}

TEST(ResponseState, EndlessInformationalHeadersFailTheCall) {
  ResponseState r(100);
  // Eight blocks bring the counter exactly to kMaxInformational, which is still allowed; the ninth
  // makes it 9 > 8 and ends the call.
  for (int i = 0; i < 8; i++) r.OnHeaders({{":status", "103"}}, false);
  EXPECT_FALSE(r.ended()) << "a few are fine";
  r.OnHeaders({{":status", "103"}}, false);
  ASSERT_TRUE(r.ended());
  EXPECT_EQ(r.status()->code, StatusCode::kInternal);
  EXPECT_EQ(r.status()->message, "the service sent more than 8 informational (1xx) header blocks");
}

TEST(ResponseState, LocalFailureDropsUnreadMessagesAndWinsOverLaterEvents) {
  ResponseState r(100);
  r.OnHeaders(kOkHeaders, false);
  std::string d = Framed("unread");
  r.OnData(d.data(), d.size());
  r.Fail(MakeStatus(StatusCode::kCancelled, "context canceled"));
  EXPECT_FALSE(r.HasMessage());
  // None of these late events may bring a message back or replace the local status; the END_STREAM
  // is still recorded, as the last check shows.
  r.OnData(d.data(), d.size());
  r.OnHeaders(Trailers("0"), true);
  r.OnStreamClose(0);
  EXPECT_EQ(r.status()->code, StatusCode::kCancelled);
  EXPECT_FALSE(r.HasMessage());
  EXPECT_TRUE(r.remote_ended());
}

TEST(ResponseState, CancelDropsWhatIsUnreadAlsoAfterTheServicesStatus) {
  ResponseState r(100);
  r.OnHeaders(kOkHeaders, false);
  std::string d = Framed("one") + Framed("two");
  r.OnData(d.data(), d.size());
  r.OnHeaders(Trailers("0"), true);
  r.OnStreamClose(0);
  // The status from the trailers is already set, so Fail returns before it clears the deframer.
  r.Fail(MakeStatus(StatusCode::kUnavailable, "connection lost"));
  EXPECT_TRUE(r.HasMessage()) << "a lost connection keeps what the service completed";
  // Two messages are still unread, so Cancel drops them and replaces the OK status with its own.
  r.Cancel(MakeStatus(StatusCode::kInternal, "cannot decode"));
  EXPECT_FALSE(r.HasMessage());
  EXPECT_EQ(r.status()->code, StatusCode::kInternal);
  // Now there is a status and nothing unread, so a second Cancel has no effect.
  r.Cancel(MakeStatus(StatusCode::kCancelled, "context canceled"));
  EXPECT_EQ(r.status()->code, StatusCode::kInternal) << "the first end stays";
}

TEST(Status, TextAndErrorValue) {
  RpcStatus s = MakeStatus(StatusCode::kUnavailable, "connection refused");
  EXPECT_EQ(s.ToString(), "rpc error: code = Unavailable desc = connection refused");
  Error e = s.ToError();
  EXPECT_EQ(e.message(), s.ToString());
  EXPECT_EQ(e.code(), 14);
  EXPECT_EQ(CodeOf(e), StatusCode::kUnavailable);
  // An Error built from plain text alone, not from an RpcStatus, reads as Unknown.
  EXPECT_EQ(CodeOf(Error("plain")), StatusCode::kUnknown);
  EXPECT_EQ(CodeName(StatusCode::kDeadlineExceeded), "DeadlineExceeded");
}

}  // namespace
}  // namespace vrex::rpc::grpc
