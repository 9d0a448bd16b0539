#pragma once
// One call's state, shared by the application's thread and the connection's I/O thread (always
// under the connection's lock). ResponseState is the receiving side's state machine: it turns
// HTTP/2 events (header blocks, DATA bytes, stream close) into messages and the final status.
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/rpc/grpc/message_frame.h"
#include "client/rpc/grpc/status.h"

namespace vrex::rpc::grpc {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The status a gRPC client reports for a response whose HTTP status is not 200.
StatusCode CodeForHttpStatus(int http_status);
// The status for a stream the service (or a proxy) reset with this HTTP/2 error code: "stream
// terminated by RST_STREAM with error code: PROTOCOL_ERROR", with the stock client's code.
RpcStatus StatusForReset(uint32_t http2_error);
// grpc-message is percent-encoded; invalid escapes stay as they are.
std::string PercentDecode(std::string_view text);

class ResponseState {
 public:
  explicit ResponseState(size_t max_message) : deframer_(max_message) {}

  // A complete header block. The first one (after any 1xx) holds the response headers; with
  // `end_stream` it is a Trailers-Only response. A later one holds the trailers.
  void OnHeaders(const Headers& headers, bool end_stream);
  // Received DATA bytes (any split).
  void OnData(const char* data, size_t size);
  // The HTTP/2 stream is gone; `http2_error` is 0 for a normal end.
  void OnStreamClose(uint32_t http2_error);
  // Ends the call from this side (cancel, deadline, lost connection, undecodable message):
  // unread messages are dropped. Does nothing once the call has ended.
  void Fail(RpcStatus status);
  // Ends the call from this side for good (the application cancelled or dropped it, or could
  // not decode a message): unread messages are dropped, also after the service's status, and
  // the call then ends with `status`. Does nothing once the call ended with nothing unread.
  void Cancel(RpcStatus status);

  bool HasMessage() const { return deframer_.HasMessage(); }
  RawMessage PopMessage() { return deframer_.Pop(); }
  // The final status once the call has ended; messages may still wait after a status from the
  // service, never after one made here.
  const std::optional<RpcStatus>& status() const { return status_; }
  bool ended() const { return status_.has_value(); }
  // The service's END_STREAM arrived (its side is complete).
  bool remote_ended() const { return remote_ended_; }
  // The message encoding the service named ("" for none or "identity").
  const std::string& encoding() const { return encoding_; }

 private:
  void SetStatus(RpcStatus status);
  void TakeTrailers(const Headers& headers);

  // Informational blocks are skipped, but each costs decoding: a service may not send many.
  static constexpr int kMaxInformational = 8;

  MessageDeframer deframer_;
  int informational_ = 0;
  bool headers_seen_ = false;
  bool remote_ended_ = false;
  std::string encoding_;
  std::optional<RpcStatus> status_;
};

// Encoded messages waiting to go out, read by the HTTP/2 layer as DATA.
struct SendQueue {
  std::deque<std::string> chunks;
  size_t offset = 0;      // bytes of chunks.front() already taken
  size_t bytes = 0;       // bytes still waiting
  bool closed = false;    // the application half-closed: END_STREAM after the queue
  bool end_sent = false;  // END_STREAM handed to the HTTP/2 layer
  bool deferred = false;  // the HTTP/2 layer waits for more data
};

struct CallState {
  CallState(std::string method_path, size_t max_message,
            std::optional<std::chrono::steady_clock::time_point> call_deadline)
      : path(std::move(method_path)), deadline(call_deadline), response(max_message) {}

  const std::string path;  // "/protocol.Front/Login"
  const std::optional<std::chrono::steady_clock::time_point> deadline;
  int32_t stream_id = 0;  // 0 until the stream is submitted
  SendQueue send;
  ResponseState response;
  Headers header_block;          // the header block being received
  size_t header_block_size = 0;  // its size as HTTP/2 counts it: name + value + 32 per field
  size_t unconsumed = 0;         // received DATA bytes not yet released to flow control
  size_t credit_due = 0;         // bytes taken by the application, not yet returned as credit
  bool reset_sent = false;
  bool reset_received = false;  // the service reset the stream
};

}  // namespace vrex::rpc::grpc
