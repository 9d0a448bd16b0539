#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <cstdint>

#include "client/rpc/grpc/client.h"
#include "client/rpc/grpc/message_frame.h"
#include "client/rpc/grpc/message_pieces.h"
#include "client/rpc/grpc/snappy_frame.h"

namespace vrex::rpc::grpc {

namespace {
RpcStatus CancelledStatus() {
  return MakeStatus(StatusCode::kCancelled, "context canceled");
}
}  // namespace

struct Call::Handle {
  Handle(std::shared_ptr<Transport> t, std::shared_ptr<CallState> s)
      : transport(std::move(t)), state(std::move(s)) {}
  ~Handle() { transport->Cancel(*state, CancelledStatus()); }  // no-op once the call ended
  std::shared_ptr<Transport> transport;
  std::shared_ptr<CallState> state;
  bool next_ready = false;  // as the last Receive found it (only the receiving thread's)
};

std::string EncodeMessage(const google::protobuf::MessageLite& message) {
  thread_local MessagePieces pieces;
  const size_t size = message.ByteSizeLong();
  pieces.Serialize(message);
  std::string out;
  out.reserve(kMessageHeaderSize + MaxSnappyFramedLength(size));
  out.resize(kMessageHeaderSize);
  AppendSnappyFramed(pieces.Views(), out);
  WriteMessageHeader(out.data(), true, static_cast<uint32_t>(out.size() - kMessageHeaderSize));
  return out;
}

Result<Connection> Connection::Dial(std::string address, RootCertificates roots, Config config,
                                    ProxyRoute route) {
  auto t = Transport::Create(std::move(address), std::move(roots), config, std::move(route));
  if (!t) return t.error();
  return Connection(std::move(*t));
}

void Connection::Close() {
  transport_->Close();
}

Result<Call> Connection::StartCall(const std::string& method, const CallOptions& options,
                                   const google::protobuf::MessageLite* first, bool close_send) {
  std::optional<std::string> encoded;
  if (first != nullptr) encoded = EncodeMessage(*first);
  auto state = transport_->StartCall(method, options, std::move(encoded), close_send);
  if (!state) return state.error();
  return Call(std::make_shared<Call::Handle>(transport_, std::move(*state)));
}

Status Call::Send(const google::protobuf::MessageLite& message, bool more_follows) {
  RpcStatus s = handle_->transport->Send(*handle_->state, EncodeMessage(message), more_follows);
  if (!s.ok()) return s.ToError();
  return Ok();
}

namespace {

// Empties `bytes` and makes room for `size` bytes after a lead-in of its own length, chosen so
// that the byte bytes.lead into the message falls on a multiple of bytes.align.
void MakeRoom(PlacedBytes& bytes, size_t size) {
  bytes.storage.clear();
  const size_t align = size < bytes.place_from ? 1 : std::max<size_t>(bytes.align, 1);
  bytes.storage.reserve(size + align - 1);
  const uintptr_t at = reinterpret_cast<uintptr_t>(bytes.storage.data()) + bytes.lead;
  bytes.begin = (align - at % align) % align;
  bytes.storage.resize(bytes.begin);
}

}  // namespace

Result<bool> Call::Receive(google::protobuf::MessageLite& message) {
  thread_local PlacedBytes bytes;
  return Receive(message, bytes, nullptr);
}

Result<bool> Call::Receive(google::protobuf::MessageLite& message, PlacedBytes& bytes,
                           const std::function<bool(std::string_view)>& shortcut) {
  Transport::Received r = handle_->transport->Receive(*handle_->state);
  handle_->next_ready = r.next_ready;
  if (!r.message) {
    if (r.status.ok()) return false;
    return r.status.ToError();
  }
  auto fail = [&](std::string text, StatusCode code = StatusCode::kInternal) -> Result<bool> {
    RpcStatus s = MakeStatus(code, std::move(text));
    handle_->transport->Cancel(*handle_->state, s);
    return s.ToError();
  };
  if (r.message->compressed) {
    if (r.encoding.empty())
      return fail("grpc: compressed flag set with identity or empty encoding");
    if (r.encoding != "snappy") {
      return fail("grpc: decompressor is not installed for grpc-encoding \"" + r.encoding + "\"",
                  StatusCode::kUnimplemented);
    }
    const std::string& payload = r.message->payload;
    MakeRoom(bytes, SnappyFramedContentSize(payload));
    Status s = DecodeSnappyFramed(payload, bytes.storage,
                                  handle_->transport->config().max_receive_message);
    if (!s) return fail("grpc: failed to decompress the received message: " + s.error().message());
  } else {
    // Not compressed: the received payload itself, as it lies.
    bytes.storage = std::move(r.message->payload);
    bytes.begin = 0;
  }
  const std::string_view received = bytes.view();
  if (shortcut && shortcut(received)) return true;
  if (!message.ParseFromArray(received.data(), static_cast<int>(received.size()))) {
    return fail("grpc: failed to unmarshal the received message");
  }
  return true;
}

bool Call::NextReady() const {
  return handle_->next_ready;
}

void Call::CloseSend() {
  handle_->transport->CloseSend(*handle_->state);
}

void Call::Cancel() {
  handle_->transport->Cancel(*handle_->state, CancelledStatus());
}

}  // namespace vrex::rpc::grpc
