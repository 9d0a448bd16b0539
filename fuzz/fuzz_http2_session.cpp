// The client's HTTP/2 session with one call open, fed arbitrary bytes as if from the service
// (split at a fuzzed size), with time passing: whatever arrives, the session and the call's state
// machine must stay consistent.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/rpc/grpc/session.h"

using namespace vrex::rpc::grpc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Config config;
  config.max_receive_message = 1 << 16;
  auto now = Session::Clock::time_point() + std::chrono::hours(1);
  Session session(config, "fuzz.invalid:443", now);
  auto call = std::make_shared<CallState>("/protocol.Front/Internal", config.max_receive_message,
                                          now + std::chrono::seconds(5));
  call->send.chunks.push_back(std::string("\x00\x00\x00\x00\x00", 5));
  call->send.bytes = 5;
  call->send.closed = true;
  if (!session.Start(call, now).ok()) std::abort();
  std::string out;
  session.Produce(out, 1 << 20);

  const size_t piece = static_cast<size_t>(data[0]) * 4 + 1;
  const char* p = reinterpret_cast<const char*>(data + 1);
  size_t left = size - 1;
  while (left > 0 && !session.Finished()) {
    size_t n = left < piece ? left : piece;
    (void)session.Receive(p, n, now);
    p += n;
    left -= n;
    while (call->response.HasMessage()) {
      session.Consume(*call, call->response.PopMessage().wire_size());
    }
    now += std::chrono::seconds(1);
    session.Tick(now);
    out.clear();
    session.Produce(out, 1 << 20);
  }
  if (session.Finished() && !call->response.ended()) std::abort();
  return 0;
}
