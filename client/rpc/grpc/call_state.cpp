#include "client/rpc/grpc/call_state.h"

#include <charconv>
#include <cstdio>

#include "client/rpc/grpc/http_names.h"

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

// `text` in double quotes, with quotes, backslashes and unprintable bytes escaped.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out.append(escaped);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

// An answer that is not gRPC's (an HTTP proxy's error page, or a service that broke the
// protocol), worded as the stock client words it: "Bad Gateway: HTTP status code 502; transport:
// received the unexpected content-type "text/html"". A gRPC content type with another status
// than 200 adds nothing about the type.
RpcStatus NotGrpcAnswer(const std::string* status, const std::string* type) {
  RpcStatus out;
  out.code = StatusCode::kInternal;
  if (status == nullptr) {
    out.message = "malformed header: missing HTTP status";
  } else {
    int http = 0;
    auto [end, ec] = std::from_chars(status->data(), status->data() + status->size(), http);
    if (ec != std::errc() || end != status->data() + status->size() || status->empty()) {
      out.message = "transport: malformed http-status " + Quoted(*status);
    } else {
      out.code = CodeForHttpStatus(http);
      out.http_status = http;
      out.message.append(HttpStatusText(http));
      out.message.append(": HTTP status code " + std::to_string(http));
    }
  }
  if (type != nullptr && IsGrpcContentType(*type)) return out;
  if (type == nullptr) {
    out.message.append("; transport: missing content-type field");
  } else {
    out.message.append("; transport: received the unexpected content-type " + Quoted(*type));
  }
  return out;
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
    case 3:  // FLOW_CONTROL_ERROR
      code = StatusCode::kResourceExhausted;
      break;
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
      if (http2_error > 13) code = StatusCode::kUnknown;  // past HTTP_1_1_REQUIRED: no meaning
      break;
  }
  return MakeStatus(
      code, "stream terminated by RST_STREAM with error code: " + Http2ErrorName(http2_error));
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
  if (end_stream) remote_ended_ = true;
  if (status_) return;
  if (headers_seen_) {
    TakeTrailers(headers);
    return;
  }
  const std::string* status = Find(headers, ":status");
  int http = 0;
  if (status != nullptr) std::from_chars(status->data(), status->data() + status->size(), http);
  if (http >= 100 && http < 200 && !end_stream) {  // informational: the real one follows
    if (++informational_ > kMaxInformational) {
      SetStatus(MakeStatus(StatusCode::kInternal, "the service sent more than " +
                                                      std::to_string(kMaxInformational) +
                                                      " informational (1xx) header blocks"));
    }
    return;
  }
  headers_seen_ = true;
  const std::string* type = Find(headers, "content-type");
  if (status == nullptr || *status != "200" || type == nullptr || !IsGrpcContentType(*type)) {
    SetStatus(NotGrpcAnswer(status, type));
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
