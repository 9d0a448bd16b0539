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

// What a proxy answers in place of the service (its own error page), worded as the stock client
// words it: the status's name and number, and what was wrong with the content type.
TEST(ResponseState, AnswersThatAreNotGrpcNameTheStatusAndTheContentType) {
  const struct {
    Headers headers;
    StatusCode code;
    std::string message;
  } cases[] = {
      {{{":status", "413"}, {"content-type", "text/html"}},
       StatusCode::kUnknown,
       "Request Entity Too Large: HTTP status code 413; transport: received the unexpected "
       "content-type \"text/html\""},
      {{{":status", "502"}, {"content-type", "text/html"}},
       StatusCode::kUnavailable,
       "Bad Gateway: HTTP status code 502; transport: received the unexpected content-type "
       "\"text/html\""},
      {{{":status", "503"}, {"content-type", "text/html; charset=utf-8"}},
       StatusCode::kUnavailable,
       "Service Unavailable: HTTP status code 503; transport: received the unexpected "
       "content-type \"text/html; charset=utf-8\""},
      {{{":status", "504"}},
       StatusCode::kUnavailable,
       "Gateway Timeout: HTTP status code 504; transport: missing content-type field"},
      {{{":status", "400"}, {"content-type", "text/plain"}},
       StatusCode::kInternal,
       "Bad Request: HTTP status code 400; transport: received the unexpected content-type "
       "\"text/plain\""},
      {{{":status", "401"}, {"content-type", "text/html"}},
       StatusCode::kUnauthenticated,
       "Unauthorized: HTTP status code 401; transport: received the unexpected content-type "
       "\"text/html\""},
      {{{":status", "403"}, {"content-type", "text/html"}},
       StatusCode::kPermissionDenied,
       "Forbidden: HTTP status code 403; transport: received the unexpected content-type "
       "\"text/html\""},
      {{{":status", "429"}, {"content-type", "text/html"}},
       StatusCode::kUnavailable,
       "Too Many Requests: HTTP status code 429; transport: received the unexpected content-type "
       "\"text/html\""},
      {{{":status", "599"}, {"content-type", "text/html"}},
       StatusCode::kUnknown,
       ": HTTP status code 599; transport: received the unexpected content-type \"text/html\""},
      {{{":status", "200"}, {"content-type", "text/html"}},
       StatusCode::kUnknown,
       "OK: HTTP status code 200; transport: received the unexpected content-type \"text/html\""},
      // A gRPC content type says nothing wrong about the type: only the status is named.
      {{{":status", "503"}, {"content-type", "application/grpc"}},
       StatusCode::kUnavailable,
       "Service Unavailable: HTTP status code 503"},
      {{{"content-type", "text/html"}},
       StatusCode::kInternal,
       "malformed header: missing HTTP status; transport: received the unexpected content-type "
       "\"text/html\""},
      {{{":status", "2x0"}, {"content-type", "a\"b\n"}},
       StatusCode::kInternal,
       "transport: malformed http-status \"2x0\"; transport: received the unexpected "
       "content-type \"a\\\"b\\x0a\""},
  };
  for (const auto& c : cases) {
    for (bool end_stream : {false, true}) {
      ResponseState r(100);
      r.OnHeaders(c.headers, end_stream);
      const std::string html = "<html><body>refused</body></html>";
      r.OnData(html.data(), html.size());  // the proxy's page: not read as a message
      ASSERT_TRUE(r.ended()) << c.message;
      EXPECT_EQ(r.status()->code, c.code) << c.message;
      EXPECT_EQ(r.status()->message, c.message);
      EXPECT_FALSE(r.HasMessage());
    }
  }
}

TEST(ResponseState, ProxyRefusalsReadAsTheStockClientWouldSayThem) {
  ResponseState r(100);
  r.OnHeaders({{":status", "502"}, {"content-type", "text/html"}}, false);
  EXPECT_EQ(r.status()->ToString(),
            "rpc error: code = Unavailable desc = Bad Gateway: HTTP status code 502; transport: "
            "received the unexpected content-type \"text/html\"");
  EXPECT_EQ(r.status()->ToError().note(), "") << "only a size refusal names the proxy";

  ResponseState too_large(100);
  too_large.OnHeaders({{":status", "413"}, {"content-type", "text/html"}}, true);
  Error error = too_large.status()->ToError();
  EXPECT_EQ(error.message(),
            "rpc error: code = Unknown desc = Request Entity Too Large: HTTP status code 413; "
            "transport: received the unexpected content-type \"text/html\"");
  EXPECT_EQ(error.note(),
            "the HTTP proxy in front of the service refused the request as too large: its "
            "administrator can raise the proxy's limit on the size of a request");
  EXPECT_EQ(error.Reworded("file upload failed: " + error.message()).note(), error.note())
      << "a layer that adds what failed keeps the note";
}

// Every HTTP/2 error code a proxy or service may reset the stream with, by its name, and the
// status the stock client gives it.
TEST(ResponseState, ResetsNameTheirHttp2ErrorCode) {
  const struct {
    uint32_t code;
    std::string name;
    StatusCode status;
  } cases[] = {
      {0, "NO_ERROR", StatusCode::kInternal},
      {1, "PROTOCOL_ERROR", StatusCode::kInternal},
      {2, "INTERNAL_ERROR", StatusCode::kInternal},
      {3, "FLOW_CONTROL_ERROR", StatusCode::kResourceExhausted},
      {4, "SETTINGS_TIMEOUT", StatusCode::kInternal},
      {5, "STREAM_CLOSED", StatusCode::kInternal},
      {6, "FRAME_SIZE_ERROR", StatusCode::kInternal},
      {7, "REFUSED_STREAM", StatusCode::kUnavailable},
      {8, "CANCEL", StatusCode::kCancelled},
      {9, "COMPRESSION_ERROR", StatusCode::kInternal},
      {10, "CONNECT_ERROR", StatusCode::kInternal},
      {11, "ENHANCE_YOUR_CALM", StatusCode::kResourceExhausted},
      {12, "INADEQUATE_SECURITY", StatusCode::kPermissionDenied},
      {13, "HTTP_1_1_REQUIRED", StatusCode::kInternal},
      {42, "unknown error code 0x2a", StatusCode::kUnknown},
  };
  for (const auto& c : cases) {
    RpcStatus s = StatusForReset(c.code);
    EXPECT_EQ(s.message, "stream terminated by RST_STREAM with error code: " + c.name);
    EXPECT_EQ(s.code, c.status) << c.name;
    if (c.code == 0) continue;  // a reset without error ends a stream like any close
    ResponseState r(100);
    r.OnHeaders(kOkHeaders, false);
    r.OnStreamClose(c.code);
    ASSERT_TRUE(r.ended());
    EXPECT_EQ(r.status()->message, s.message);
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
  EXPECT_EQ(e.rpc_code(), StatusCode::kUnavailable);
  EXPECT_EQ(CodeOf(e), StatusCode::kUnavailable);
  EXPECT_EQ(CodeOf(Error("plain")), StatusCode::kUnknown);
  EXPECT_EQ(CodeName(StatusCode::kDeadlineExceeded), "DeadlineExceeded");
}

// Only an error of the gRPC layer has a gRPC code: the numbers other errors carry (a system
// error, an exit status) are never read as one, and a rewording keeps the code.
TEST(Status, OnlyErrorsOfTheGrpcLayerHaveACode) {
  const struct {
    const char* what;
    Error error;
    StatusCode code;
  } cases[] = {
      {"errno 14 (EFAULT)", SystemFail("read x: bad address", 14), StatusCode::kUnknown},
      {"exit status 14", ExitWith(14), StatusCode::kUnknown},
      {"a reason", Fail("x: not a regular file").set_reason(ErrorReason::kNotRegularFile),
       StatusCode::kUnknown},
      {"gRPC Unavailable", MakeStatus(StatusCode::kUnavailable, "down").ToError(),
       StatusCode::kUnavailable},
      {"gRPC NotFound, reworded",
       MakeStatus(StatusCode::kNotFound, "gone").ToError().Reworded("download failed"),
       StatusCode::kNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(CodeOf(c.error), c.code) << c.what;
  const Error grpc = MakeStatus(StatusCode::kUnavailable, "down").ToError();
  EXPECT_EQ(grpc.system_error(), 0);
  EXPECT_EQ(grpc.exit_status(), 0);
}

}  // namespace
}  // namespace vrex::rpc::grpc
