#pragma once
// The upload side of a call (Run, UploadDataset) as the transfer sees it: messages go up, the
// service's answers come down. Any stream with these three methods will do; the transfer never
// learns which call or connection it belongs to.
#include <concepts>

#include "client/base/result.h"
#include "protocol/front.pb.h"

namespace vrex::rpc::transfer {

template <typename Stream>
concept UploadStreamLike = requires(Stream& stream, const ::protocol::FileDataToServer& message,
                                    ::protocol::ExecuteResponse& answer) {
  { stream.Send(message, true) } -> std::same_as<Status>;
  { stream.ReceiveInto(answer) } -> std::same_as<Result<bool>>;
  stream.CloseSend();
};

// A borrowed upload stream: two words, copied freely, valid while the stream lives. Made
// implicitly from the stream itself, so a call hands its own stream in.
class UploadStreamRef {
 public:
  template <UploadStreamLike Stream>
  UploadStreamRef(Stream& stream)  // NOLINT: implicit on purpose
      : stream_(&stream), ops_(&kOps<Stream>) {}

  // `moreFollows`: another message comes right after, so a small one may wait for it.
  Status Send(const ::protocol::FileDataToServer& message, bool moreFollows = false) const {
    return ops_->send(stream_, message, moreFollows);
  }
  // True: an answer; false: the end of the stream; or the error that ended the call.
  Result<bool> ReceiveInto(::protocol::ExecuteResponse& answer) const {
    return ops_->receive(stream_, answer);
  }
  void CloseSend() const { ops_->close_send(stream_); }

 private:
  struct Ops {
    Status (*send)(void*, const ::protocol::FileDataToServer&, bool);
    Result<bool> (*receive)(void*, ::protocol::ExecuteResponse&);
    void (*close_send)(void*);
  };
  template <typename Stream>
  static constexpr Ops kOps{
      [](void* s, const ::protocol::FileDataToServer& m, bool more) {
        return static_cast<Stream*>(s)->Send(m, more);
      },
      [](void* s, ::protocol::ExecuteResponse& a) {
        return static_cast<Stream*>(s)->ReceiveInto(a);
      },
      [](void* s) { static_cast<Stream*>(s)->CloseSend(); },
  };

  void* stream_;
  const Ops* ops_;
};

}  // namespace vrex::rpc::transfer
