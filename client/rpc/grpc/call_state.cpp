/*
 * Turns a call's HTTP/2 events into one final status, while received bytes pass through the
 * deframer to become messages. OnHeaders skips informational blocks, checks the response headers
 * once and hands later blocks to TakeTrailers; DATA reaches the deframer only after those headers
 * and before a status is set. The first status ends the call, and later events then change nothing
 * but remote_ended_. Only Cancel can replace a status, and only while messages are unread.
 */
#include "client/rpc/grpc/call_state.h"

#include <charconv>

namespace vrex::rpc::grpc {

namespace {

// Returns the first match, so a repeated name keeps its earliest value. The comparison is
// case-sensitive, and the pointer is good only as long as `headers` is.
const std::string* Find(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (k == name) return &v;
  }
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsGrpcContentType(std::string_view type) {
  constexpr std::string_view kBase = "application/grpc";
  if (type.substr(0, kBase.size()) != kBase) return false;
  // The size test comes first so that the index stays in range: "application/grpc+proto" passes,
  // "application/grpcx" does not.
  return type.size() == kBase.size() || type[kBase.size()] == '+' || type[kBase.size()] == ';';
}

}  // namespace

StatusCode CodeForHttpStatus(int http_status) {
  switch (http_status) {
    case 400:
      return StatusCode::kInternal;
    case 401:
      return StatusCode::kUnauthenticated;
    case 403:
      return StatusCode::kPermissionDenied;
    case 404:
      return StatusCode::kUnimplemented;
    case 429:
    case 502:
    case 503:
    case 504:
      return StatusCode::kUnavailable;
    default:
      return StatusCode::kUnknown;
  }
}

RpcStatus StatusForReset(uint32_t http2_error) {
  StatusCode code = StatusCode::kInternal;
  switch (http2_error) {
    case 7:  // REFUSED_STREAM: the service never looked at the call; safe to retry
      code = StatusCode::kUnavailable;
      break;
    case 8:  // CANCEL
      code = StatusCode::kCancelled;
      break;
    case 11:  // ENHANCE_YOUR_CALM
      code = StatusCode::kResourceExhausted;
      break;
    case 12:  // INADEQUATE_SECURITY
      code = StatusCode::kPermissionDenied;
      break;
    default:
      break;
  }
  return MakeStatus(
      code, "stream terminated by RST_STREAM with error code: " + std::to_string(http2_error));
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    // An escape needs two characters after the '%'; one that is cut off or not hex is copied as it
    // is. "%4A" gives 4 * 16 + 10 = 74, the letter J.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

void ResponseState::SetStatus(RpcStatus status) {
  if (!status_) status_ = std::move(status);
}

// Unlike SetStatus, this also drops complete messages nobody has read yet. A call that already has
// a status keeps both it and its unread messages.
void ResponseState::Fail(RpcStatus status) {
  if (status_) return;
  deframer_.Clear();
  status_ = std::move(status);
}

void ResponseState::Cancel(RpcStatus status) {
  // With messages unread, even a status from the service may still be replaced.
  if (status_ && !deframer_.HasMessage()) return;
  deframer_.Clear();
  status_ = std::move(status);
}

void ResponseState::OnHeaders(const Headers& headers, bool end_stream) {
  // Recorded before the status check, so the end of the service's side is noted even after a local
  // failure.
  if (end_stream) remote_ended_ = true;
  if (status_) return;
  if (headers_seen_) {
    TakeTrailers(headers);
    return;
  }
  // Stays 0 when :status is absent or not a number, which ends the call as Unknown below.
  int http = 0;
  if (const std::string* s = Find(headers, ":status")) {
    std::from_chars(s->data(), s->data() + s->size(), http);
  }
  // A 1xx block that ends the stream has nothing after it, so it falls through and fails as a
  // non-200 status.
  if (http >= 100 && http < 200 && !end_stream) {  // informational: the real one follows
    if (++informational_ > kMaxInformational) {
      SetStatus(MakeStatus(StatusCode::kInternal, "the service sent more than " +
                                                      std::to_string(kMaxInformational) +
                                                      " informational (1xx) header blocks"));
    }
    return;
  }
  headers_seen_ = true;
  if (http != 200) {
    SetStatus(
        MakeStatus(CodeForHttpStatus(http),
                   "unexpected HTTP status code received from server: " + std::to_string(http)));
    return;
  }
  const std::string* type = Find(headers, "content-type");
  if (type == nullptr || !IsGrpcContentType(*type)) {
    SetStatus(MakeStatus(StatusCode::kUnknown,
                         "unexpected content-type \"" + (type ? *type : std::string()) + "\""));
    return;
  }
  if (const std::string* enc = Find(headers, "grpc-encoding"); enc && *enc != "identity") {
    encoding_ = *enc;
  }
  if (end_stream) TakeTrailers(headers);  // Trailers-Only: the status comes with the headers
}

void ResponseState::TakeTrailers(const Headers& headers) {
  const std::string* code_text = Find(headers, "grpc-status");
  if (code_text == nullptr) {
    SetStatus(MakeStatus(StatusCode::kInternal, "server closed the stream without a grpc-status"));
    return;
  }
  int64_t number = -1;
  auto [end, ec] =
      std::from_chars(code_text->data(), code_text->data() + code_text->size(), number);
  // The whole text must be a number: "1x" parses as 1 but stops before the end.
  if (ec != std::errc() || end != code_text->data() + code_text->size() || code_text->empty()) {
    SetStatus(MakeStatus(StatusCode::kInternal, "malformed grpc-status \"" + *code_text + "\""));
    return;
  }
  std::string message;
  if (const std::string* m = Find(headers, "grpc-message")) message = PercentDecode(*m);
  StatusCode code = CodeFromNumber(number);
  // An error status is kept even with a message half received; a success would hide the loss.
  if (code == StatusCode::kOk && deframer_.InsideMessage()) {
    SetStatus(MakeStatus(StatusCode::kInternal, "server ended the stream inside a message"));
    return;
  }
  SetStatus(MakeStatus(code, std::move(message)));
}

void ResponseState::OnData(const char* data, size_t size) {
  if (status_) return;
  if (!headers_seen_) {
    Fail(MakeStatus(StatusCode::kInternal, "server sent data before its response headers"));
    return;
  }
  RpcStatus s = deframer_.Feed(data, size);
  if (!s.ok()) Fail(std::move(s));
}

void ResponseState::OnStreamClose(uint32_t http2_error) {
  remote_ended_ = true;
  if (status_) return;
  if (http2_error == 0) {
    SetStatus(
        MakeStatus(StatusCode::kInternal, "server closed the stream without sending trailers"));
  } else {
    SetStatus(StatusForReset(http2_error));
  }
}

}  // namespace vrex::rpc::grpc
