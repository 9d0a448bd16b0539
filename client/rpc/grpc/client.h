#pragma once
// The gRPC client: one connection to the service and calls on it in the three shapes the service
// uses. Every message is sent Snappy-compressed (grpc-encoding "snappy", each message one
// complete stream in the Snappy framing format); the service may answer compressed or not.
//
//   auto roots = grpc::RootCertificates::FromPem(pem);          // error: no certificate in it
//   auto conn = grpc::Connection::Dial("host:port", *roots);    // never blocks, no network yet
//   auto reply = grpc::UnaryCall<Req, Resp>(*conn, "/pkg.Svc/Method", req, {.timeout = 15s});
//   auto stream = grpc::OpenClientStream<Req, Resp>(*conn, "/pkg.Svc/Chat");
//   stream->Send(msg); stream->CloseSend();
//   for (;;) { auto r = stream->Receive(); if (!r) fail(r.error()); if (!*r) break; use(**r); }
//
// Errors are vrex::Error values made from an RpcStatus: message() reads "rpc error: code =
// Unavailable desc = ...", and CodeOf(error) gives the StatusCode.
// A service that can't be reached, a refused TLS certificate or a lost connection is
// Unavailable (14), reported by the first call (opening it fails).
//
// Thread safety: every operation may be called from any thread. In particular one thread may
// block in Receive or Send while another calls CloseSend or Cancel on the same call; stream
// objects are handles, and copies refer to the same call. When the last handle of a call that
// has not ended goes away, the call is cancelled.
#include <google/protobuf/message_lite.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "client/base/result.h"
#include "client/rpc/grpc/config.h"
#include "client/rpc/grpc/placed_bytes.h"
#include "client/rpc/grpc/proxy_config.h"
#include "client/rpc/grpc/status.h"
#include "client/rpc/grpc/tls.h"
#include "client/rpc/grpc/transport.h"

namespace vrex::rpc::grpc {

class Call;

// One HTTP/2 connection over TLS to "host:port". The TLS certificate of the service must be
// issued (directly or through a chain) by one of `roots` and name the host part of the
// address. The connection is made by the first call; keep-alive pings keep it checked while it
// is idle (Config). A Connection is a handle: copies share the connection, which ends on Close()
// or once the last handle and the last call are gone.
class Connection {
 public:
  // Fails only when the client can't set itself up (no network is touched). `route`: straight
  // to the service (default) or through an HTTP proxy.
  static Result<Connection> Dial(std::string address, RootCertificates roots, Config config = {},
                                 ProxyRoute route = {});

  // Ends every call still running (Canceled) and the connection. Idempotent.
  void Close();
  const std::string& address() const { return transport_->address(); }

  // Starts a call on "/package.Service/Method". `first` (if any) is queued as the first
  // message, and `close_send` closes the sending side behind it. Fails with the status that
  // kept the call from starting (Unavailable when the connection can't be made).
  Result<Call> StartCall(const std::string& method, const CallOptions& options = {},
                         const google::protobuf::MessageLite* first = nullptr,
                         bool close_send = false);

 private:
  explicit Connection(std::shared_ptr<Transport> t) : transport_(std::move(t)) {}
  std::shared_ptr<Transport> transport_;
};

// One call: typed streams below wrap it.
class Call {
 public:
  // Sends one message (waits while the call's send buffer is full). Fails with the call's
  // status once the call has ended, or after CloseSend. `more_follows`: the caller sends again
  // right away, so a small message may wait to go out with the next ones (see Transport::Send).
  Status Send(const google::protobuf::MessageLite& message, bool more_follows = false);
  // Waits for the next message: true with `message` filled; false at the service's normal end
  // of the stream; an error for any other end (the service's status, a deadline, a cancel, a
  // lost connection, or a message that could not be decoded, which cancels the call).
  Result<bool> Receive(google::protobuf::MessageLite& message);
  // Like Receive, but the message's bytes stay in `bytes` (placed as it asks) and `shortcut`
  // sees them first: when it takes them (returns true), `message` is left as it was and the
  // caller reads the bytes itself.
  Result<bool> Receive(google::protobuf::MessageLite& message, PlacedBytes& bytes,
                       const std::function<bool(std::string_view)>& shortcut);
  // Whether the next message, or the end, was already there when the last message was
  // received: a Receive now waits for nothing. False before the first message.
  bool NextReady() const;
  // Half-close: nothing more will be sent. Idempotent.
  void CloseSend();
  // Ends the call now (Canceled "context canceled"); the service is told. No-op once ended.
  void Cancel();

 private:
  friend class Connection;
  struct Handle;
  explicit Call(std::shared_ptr<Handle> h) : handle_(std::move(h)) {}
  std::shared_ptr<Handle> handle_;
};

// Encodes a message the way every call sends it: the five-byte gRPC message header (compressed
// flag set) followed by the message as one Snappy framing-format stream.
std::string EncodeMessage(const google::protobuf::MessageLite& message);

// The service streams (Internal, GetClient): the request went with the opening and the sending
// side is closed; CloseSend is there for symmetry and does nothing more.
template <class Response>
class ServerStream {
 public:
  explicit ServerStream(Call call) : call_(std::move(call)) {}
  // A message, std::nullopt at the end of the stream, or the error that ended the call.
  Result<std::optional<Response>> Receive() {
    Response r;
    Result<bool> got = call_.Receive(r);
    if (!got) return got.error();
    if (!*got) return std::optional<Response>();
    return std::optional<Response>(std::move(r));
  }
  // Like Receive, into a message the caller reuses; true: a message, false: the end.
  Result<bool> ReceiveInto(Response& m) { return call_.Receive(m); }
  // Like ReceiveInto, with the message's bytes kept (Call::Receive).
  Result<bool> ReceiveInto(Response& m, PlacedBytes& bytes,
                           const std::function<bool(std::string_view)>& shortcut) {
    return call_.Receive(m, bytes, shortcut);
  }
  // Call::NextReady.
  bool NextReady() const { return call_.NextReady(); }
  void CloseSend() { call_.CloseSend(); }
  void Cancel() { call_.Cancel(); }

 protected:
  Call call_;
};

// Both sides stream (ExecuteInteractive, Run, UploadDataset, DownloadFiles): the receiving side
// of a service stream plus sending.
template <class Request, class Response>
class ClientStream : public ServerStream<Response> {
 public:
  explicit ClientStream(Call call) : ServerStream<Response>(std::move(call)) {}
  Status Send(const Request& m, bool more_follows = false) {
    return this->call_.Send(m, more_follows);
  }
};

template <class Request, class Response>
Result<ClientStream<Request, Response>> OpenClientStream(Connection& conn,
                                                         const std::string& method,
                                                         const CallOptions& options = {}) {
  Result<Call> call = conn.StartCall(method, options);
  if (!call) return call.error();
  return ClientStream<Request, Response>(std::move(*call));
}

template <class Request, class Response>
Result<ServerStream<Response>> OpenServerStream(Connection& conn, const std::string& method,
                                                const Request& request,
                                                const CallOptions& options = {}) {
  Result<Call> call = conn.StartCall(method, options, &request, /*close_send=*/true);
  if (!call) return call.error();
  return ServerStream<Response>(std::move(*call));
}

// One request, one response. A service that answers with no message, or with more than one,
// breaks the call's contract: Internal.
template <class Request, class Response>
Result<Response> UnaryCall(Connection& conn, const std::string& method, const Request& request,
                           const CallOptions& options = {}) {
  Result<Call> call = conn.StartCall(method, options, &request, /*close_send=*/true);
  if (!call) return call.error();
  Response response;
  Result<bool> got = call->Receive(response);
  if (!got) return got.error();
  if (!*got) {
    return MakeStatus(StatusCode::kInternal, "server closed the stream without a response")
        .ToError();
  }
  Response extra;
  Result<bool> more = call->Receive(extra);
  if (!more) return more.error();
  if (*more) {
    call->Cancel();
    return MakeStatus(StatusCode::kInternal, "server sent more than one response").ToError();
  }
  return response;
}

}  // namespace vrex::rpc::grpc
